// The files of the server's data folder (GetDataFolder), each named once
// here by the name its owner sees in the folder. Every path makes the data
// folder when it is missing.
#pragma once

#include <string>
#include <string_view>

// The accounts of the protected folders (site/password_db.h).
std::string PasswordsFilePath();
// The additional shares (site/shares.h).
std::string SharedFoldersFilePath();
// The scripts folder's programs and whether each may run (site/executables.h).
std::string ExecutablesFilePath();
// What the program wrote into the site last (site/written_files.h).
std::string WrittenFilesPath();
// The blocked-address list, under the name "HostBlockFile" gives it.
std::string BlockedAddressesFilePath(std::string_view hostBlockFile);

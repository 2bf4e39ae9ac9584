/*
 * Builds each data file's path by appending a fixed name to GetDataFolder(). That folder ends in
 * "/" and is created when missing, so each call may touch the disk.
 */
#include "settings/data_files.h"

#include "settings/server_settings.h"

namespace {

std::string InDataFolder(std::string_view name)
{
    return GetDataFolder() + std::string(name);
}

}  // namespace

std::string PasswordsFilePath()
{
    return InDataFolder("Passwords.txt");
}

std::string SharedFoldersFilePath()
{
    return InDataFolder("Folders.txt");
}

std::string ExecutablesFilePath()
{
    return InDataFolder("Executables.txt");
}

std::string WrittenFilesPath()
{
    return InDataFolder("Written Files.txt");
}

std::string BlockedAddressesFilePath(std::string_view hostBlockFile)
{
    return InDataFolder(hostBlockFile);
}

// The check behind the "HTTP Root Folder" dialog's OK button.
#pragma once

#include <string>
#include <string_view>

// Why the entered text cannot be tried as the site's root folder, or empty
// when it can: it must be a full path. Whether the folder can be made is
// found out by trying.
std::string RootFolderProblem(std::string_view entered);

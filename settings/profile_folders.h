// The profile's folders, each ending in "/" but the documents folder. With
// KX_HOME=DIR the whole profile (settings file, data, logs, help) lives in
// DIR; without it, in the XDG folders of the user.
#pragma once

#include <string>

namespace profile {

std::string ProgramDir();  // folder of the running executable
std::string DataDir();
std::string LogDir();
std::string HelpDir();  // the profile's own help when it has one, else the installed help
std::string SettingsFilePath();
// The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else
// ~/Documents), without a trailing "/".
std::string DocumentsDir();

}  // namespace profile

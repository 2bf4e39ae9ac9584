// Handing a file to the desktop: "open" with the desktop's handler for the
// file; "edit" with $VISUAL or $EDITOR, else the desktop's text editor, else
// the desktop's handler.
#pragma once

#include <string>

enum class DesktopVerb { Open, Edit };

// True when something was started.
bool OpenOnDesktop(const std::string& path, DesktopVerb verb);

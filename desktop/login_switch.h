// The check box that starts a desktop program when the user logs in. It
// switches the autostart entry at once (a dialog's Cancel does not undo
// it), and the entry runs this program on this profile.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;

struct LoginEntry {
    std::string id;                      // the entry's file name without ".desktop"
    std::string name;                    // Name=
    std::string comment;                 // Comment=, may be empty
    std::vector<std::string> arguments;  // after the program's own path
};

// Shows in `box` whether the entry is on and switches it as `box` is
// clicked. When the entry cannot be changed, `box` shows what the desktop
// will do and `failed` hears the entry's path.
void AttachLoginSwitch(QCheckBox& box, const LoginEntry& entry, std::function<void(const QString& path)> failed);

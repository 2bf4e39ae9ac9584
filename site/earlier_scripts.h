// The cat and camera scripts as versions of the program before the record
// of written files wrote them: with the site's address in them
// ("http://ADDRESS/Images/Neko/", "http://ADDRESS/WebCam/") and the
// camera's interval, written again at every start. Nothing records them,
// yet they are the program's own and are brought up to date like the
// scripts it records.
#pragma once

#include <string_view>

// True when `text` is the script `fileName` ("Neko.js", "Camget.js") byte
// for byte as such a version wrote it, for whatever address and interval.
bool WrittenByEarlierVersion(std::string_view fileName, std::string_view text);

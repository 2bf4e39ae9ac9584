// Whether this session has a display the desktop programs can open, read
// from the environment on every call.
#pragma once

// True when the environment names a display (X11 or Wayland) or a Qt
// platform of the user's choosing.
bool DisplayNamed();

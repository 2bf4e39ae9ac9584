// The desktop program: the server with its main window, tray icon and
// dialogs, on Qt's loop.
#pragma once

#include <optional>

class EventLoop;

// Runs the program on `loop`; the exit status, or nothing when no display
// can be opened (the caller then runs headless). A second copy on the same
// profile wakes the first and returns 0.
std::optional<int> RunDesktop(EventLoop& loop, int& argc, char** argv);

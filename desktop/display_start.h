// Opening the session's display for a Qt program, told apart from failing
// to: Qt ends a program whose display cannot be opened with an abort.
#pragma once

#include <QApplication>

#include <memory>

// The application on the display the environment names, or null when none
// can be opened. Without a platform of the user's choosing, Qt's offscreen
// one is the last resort, and coming back on it means no display opened;
// the programs this one starts then still choose their own platform.
std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv);

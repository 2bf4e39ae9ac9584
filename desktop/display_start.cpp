/*
 * When the user has not set QT_QPA_PLATFORM, it lists Wayland (if WAYLAND_DISPLAY is non-empty),
 * then xcb, then offscreen, and treats ending on offscreen as no display.
 */
#include "desktop/display_start.h"

#include <cstdlib>

std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv)
{
    const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!platformChosen) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", wayland && *wayland ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
    }
    auto app = std::make_unique<QApplication>(argc, argv);
    // A platform the user chose is returned as is, without checking for offscreen.
    if (platformChosen)
        return app;
    ::unsetenv("QT_QPA_PLATFORM");
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return nullptr;
    return app;
}

// Lanterne: watches the machine's address and mails the contacts when it
// changes. "--minimized" (the autostart entry's switch) starts in the tray.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lanterne/gui/main_window.h"
#include "lanterne/gui/single_instance.h"
#include "support/display_session.h"

namespace {

constexpr const char* kUsage =
    "Usage: Lanterne [--minimized]\n"
    "Watches this machine's network addresses and, when the watched one changes,\n"
    "mails every contact the new address. It runs in a window, or in the tray.\n"
    "\n"
    "  --minimized  start hidden in the tray (as the autostart entry does)\n"
    "  --help       show this text\n"
    "\n"
    "KX_HOME=DIR keeps the settings, contacts.txt and template.txt in DIR.\n";

bool HasSwitch(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// Qt ends a program whose display cannot be opened with an abort; with its
// offscreen platform as the last resort it comes back, and is told apart.
bool DisplayOpened(int& argc, char** argv, std::optional<QApplication>& app)
{
    const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!platformChosen) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", wayland && *wayland ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
    }
    app.emplace(argc, argv);
    if (platformChosen)
        return true;
    ::unsetenv("QT_QPA_PLATFORM");  // programs we start choose for themselves
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

}  // namespace

int main(int argc, char** argv)
{
    if (HasSwitch(argc, argv, "--help") || HasSwitch(argc, argv, "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!DisplayNamed()) {
        std::fputs("Lanterne needs a display to run on (DISPLAY and WAYLAND_DISPLAY are not set).\n", stderr);
        return 1;
    }
    std::optional<QApplication> app;
    if (!DisplayOpened(argc, argv, app)) {
        std::fputs("Lanterne needs a display to run on, and the one named cannot be opened.\n", stderr);
        return 1;
    }
    QApplication::setApplicationName("Lanterne");
    QApplication::setDesktopFileName("lanterne");
    QApplication::setQuitOnLastWindowClosed(false);
    if (SingleInstance::WakeRunningCopy())
        return 0;

    MainWindow window;
    SingleInstance instance([&window] { window.ShowFromTray(); });
    instance.Listen();
    window.ShowAtStart(HasSwitch(argc, argv, "--minimized"));
    return QApplication::exec();
}

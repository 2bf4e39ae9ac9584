// Lanterne: watches the machine's address and mails the contacts when it
// changes. "--minimized" (the autostart entry's switch) starts in the tray.
#include "desktop/display_start.h"
#include "desktop/single_instance.h"
#include "lanterne/gui/main_window.h"
#include "lanterne/lanterne_settings.h"
#include "support/display_session.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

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

// Exact matches only, from argv[1] on, so the program name is never taken for a switch.
bool HasSwitch(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before any display is needed, so the help text prints even where there is none.
    if (HasSwitch(argc, argv, "--help") || HasSwitch(argc, argv, "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // When neither variable names a display, the program reports that before it tries to open one.
    if (!DisplayNamed()) {
        std::fputs("Lanterne needs a display to run on (DISPLAY and WAYLAND_DISPLAY are not set).\n", stderr);
        return 1;
    }
    std::unique_ptr<QApplication> app = OpenDisplay(argc, argv);
    if (!app) {
        std::fputs("Lanterne needs a display to run on, and the one named cannot be opened.\n", stderr);
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Lanterne"));
    QApplication::setDesktopFileName(QStringLiteral("lanterne"));
    // Hiding the window in the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    SingleInstance instance(InstanceSocketPath(QStringLiteral("Lanterne")));
    // A later copy only wakes the first one and leaves.
    if (instance.WakeRunningCopy())
        return 0;
    instance.Listen();

    MainWindow window(LanterneSettings());
    QObject::connect(&instance, &SingleInstance::wakeRequested, &window, &MainWindow::ShowFromTray);
    // With --minimized and a tray, the window is not shown, and the tray icon is the only sign of
    // the program.
    window.ShowAtStart(HasSwitch(argc, argv, "--minimized"));
    return QApplication::exec();
}

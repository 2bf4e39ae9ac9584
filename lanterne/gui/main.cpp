// Lanterne: watches the machine's address and mails the contacts when it
// changes. "--minimized" (the autostart entry's switch) starts in the tray.
#include <QApplication>
#include <cstring>

#include "lanterne/gui/main_window.h"
#include "lanterne/gui/single_instance.h"

namespace {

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
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lanterne");
    QApplication::setDesktopFileName("lanterne");
    QApplication::setQuitOnLastWindowClosed(false);
    if (SingleInstance::WakeRunningCopy())
        return 0;

    MainWindow window;
    SingleInstance instance([&window] { window.ShowFromTray(); });
    instance.Listen();
    window.ShowAtStart(HasSwitch(argc, argv, "--minimized"));
    return app.exec();
}

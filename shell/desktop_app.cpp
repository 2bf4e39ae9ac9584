#include "shell/desktop_app.h"

#include "server/core/webbary_doc.h"
#include "shell/desktop_launch.h"
#include "shell/loop_driver.h"
#include "shell/main_frame.h"
#include "shell/qt_operator.h"
#include "shell/single_instance.h"
#include "shell/tray_frames.h"
#include "shell/web_view_dialog.h"
#include "support/event_loop.h"

#include <QApplication>

#include <cstdlib>

namespace {


int RunWindows(QApplication& app, EventLoop& loop)
{
    SingleInstance instance(InstanceSocketPath());
    if (instance.WakeRunningCopy())
        return 0;
    instance.Listen();

    QtOperator ui(loop);
    CWebbaryDoc document(loop, ui);
    // A headless server on the profile: said in a message box, before any window.
    if (!document.ClaimProfile())
        return loop.exitCode();
    CMainFrame frame(document, ui);
    ui.AttachFrame(&frame);
    // On the first run the scripts folder was just filled: read it again.
    ui.SetWebViewRunner([&document](OptionsMode mode, QWidget* parent) {
        return RunDialog(document.webView(),
                         mode == OptionsMode::FirstRun ? ExecutablesOnOpen::ReadAgain : ExecutablesOnOpen::AsLoaded,
                         parent);
    });
    QObject::connect(&instance, &SingleInstance::wakeRequested, &frame, &CMainFrame::ShowFromTray);

    LoopDriver driver(loop);
    QObject::connect(&driver, &LoopDriver::quitRequested, &app, [](int status) { QApplication::exit(status); });
    loop.SetIdleHook([&document, &ui] {
        bool more = document.ProcessRequestQueue();
        ui.RefreshWindow();
        return more;
    });

    frame.show();
    document.OnNewDocument();
    // A start that already failed (no port to listen on) ends here: Qt's
    // loop would not see a quit that came before it ran.
    int status = loop.quitting() ? loop.exitCode() : app.exec();
    frame.SaveState();
    document.OnCloseDocument();
    return status;
}

}  // namespace

std::optional<int> RunDesktop(EventLoop& loop, int& argc, char** argv)
{
    // Without a platform of the user's choosing, the last resort is Qt's
    // offscreen one, so that a display that cannot be opened is told apart
    // from a working one instead of ending the program.
    bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!platformChosen) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", wayland && *wayland ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
    }
    QApplication app(argc, argv);
    if (!platformChosen) {
        ::unsetenv("QT_QPA_PLATFORM");  // programs we start choose for themselves
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return std::nullopt;
    }
    QApplication::setApplicationName(QStringLiteral("Kx_WebServer"));
    QApplication::setDesktopFileName(QStringLiteral("kx_webserver"));
    QApplication::setWindowIcon(GlobeFrameIcon(0));
    QApplication::setQuitOnLastWindowClosed(false);
    return RunWindows(app, loop);
}

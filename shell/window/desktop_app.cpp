#include "shell/window/desktop_app.h"

#include "desktop/display_start.h"
#include "desktop/single_instance.h"
#include "server/core/server_document.h"
#include "settings/server_settings.h"
#include "shell/window/dialogs/web_view_dialog.h"
#include "shell/window/loop_driver.h"
#include "shell/window/qt_operator.h"
#include "shell/window/server_window.h"
#include "shell/window/tray_frames.h"
#include "support/event_loop.h"

#include <QApplication>

namespace {

int RunWindows(QApplication& app, EventLoop& loop)
{
    SingleInstance instance(InstanceSocketPath(QStringLiteral("Kx_WebServer")));
    if (instance.WakeRunningCopy())
        return 0;
    instance.Listen();

    QtOperator ui(loop);
    ServerDocument document(loop, ui);
    // A headless server on the profile: said in a message box, before any window.
    if (!document.ClaimProfile())
        return loop.exitCode();
    // The one place the windows' settings come from: they are handed on.
    const SettingsStore& settings = ServerRegistry();
    ServerWindow frame(document, ui, settings);
    ui.AttachFrame(&frame);
    // On the first run the scripts folder was just filled: read it again.
    ui.SetWebViewRunner([&document, &settings](OptionsMode mode, QWidget* parent) {
        return RunDialog(document.webView(), settings,
                         mode == OptionsMode::FirstRun ? ExecutablesOnOpen::ReadAgain : ExecutablesOnOpen::AsLoaded,
                         parent);
    });
    QObject::connect(&instance, &SingleInstance::wakeRequested, &frame, &ServerWindow::ShowFromTray);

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
    std::unique_ptr<QApplication> app = OpenDisplay(argc, argv);
    if (!app)
        return std::nullopt;
    QApplication::setApplicationName(QStringLiteral("Kx_WebServer"));
    QApplication::setDesktopFileName(QStringLiteral("kx_webserver"));
    QApplication::setWindowIcon(GlobeFrameIcon(0));
    QApplication::setQuitOnLastWindowClosed(false);
    return RunWindows(*app, loop);
}

// Kx_WebServer: the personal web server. With a display it runs as the
// desktop program; with --headless, or when no display can be opened, it
// runs without a window: the profile comes from KX_HOME, messages go to
// stderr, and SIGINT or SIGTERM shut it down like the Exit command.
//
// Built twice: as Kx_WebServer, which hands a session with a display over
// to the desktop build, and as that desktop build, which links Qt.
#include "shell/desktop_launch.h"
#include "shell/headless_run.h"
#include "support/event_loop.h"
#include "support/signal_watch.h"
#ifdef KX_DESKTOP
#include "shell/desktop_app.h"
#endif

#include <cstdio>
#include <cstring>

namespace {

struct Launch {
    bool headless = false;
    bool help = false;
};

Launch ParseCommandLine(int argc, char** argv)
{
    Launch launch;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            launch.headless = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            launch.help = true;
    }
    return launch;
}

}  // namespace

int main(int argc, char** argv)
{
    Launch launch = ParseCommandLine(argc, argv);
    if (launch.help) {
        std::printf("Usage: Kx_WebServer [--headless]\n"
                    "  --headless  run the server without a window; the profile is $KX_HOME\n");
        return 0;
    }
    bool windows = !launch.headless && DisplayNamed();
    if (!launch.headless && !windows)
        std::fputs("Kx_WebServer: no display (DISPLAY and WAYLAND_DISPLAY are not set); running headless\n", stderr);
#ifdef KX_DESKTOP_PROGRAM
    if (windows) {
        ExecSibling(KX_DESKTOP_PROGRAM, argv);
        std::perror("Kx_WebServer: " KX_DESKTOP_PROGRAM);
        windows = false;
    }
#endif

    RaiseDescriptorLimit();
    EventLoop loop;
    if (!loop.valid()) {
        std::perror("Kx_WebServer: event loop");
        return 1;
    }
    // Before any thread starts, so that the signals reach the loop alone.
    SignalWatch signals(loop, [&loop](int) { loop.Quit(0); });
#ifdef KX_DESKTOP
    if (windows) {
        if (std::optional<int> status = RunDesktop(loop, argc, argv))
            return *status;
        std::fputs("Kx_WebServer: no display to open a window on; running headless\n", stderr);
    }
#endif
    return RunHeadless(loop);
}

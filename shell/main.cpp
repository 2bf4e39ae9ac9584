// Kx_WebServer: the personal web server. With a display it runs as the
// desktop program; with --headless, or when no display can be opened, it
// runs without a window: the profile comes from KX_HOME, messages go to
// stderr, and SIGINT or SIGTERM shut it down like the Exit command, once
// answers in flight have finished (at most five seconds).
//
// Built twice: as Kx_WebServer, which hands a session with a display over
// to the desktop build, and as that desktop build, which links Qt.
#include "settings/server_settings.h"
#include "shell/command_line/command_line.h"
#include "shell/command_line/profile_commands.h"
#include "shell/desktop_launch.h"
#include "shell/headless/headless_run.h"
#include "support/display_session.h"
#include "support/event_loop.h"
#include "support/signal_watch.h"
#ifdef KX_DESKTOP
#include "shell/window/desktop_app.h"
#endif

#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    ParsedCommandLine parsed = ParseCommandLine({argv + 1, size_t(argc - 1)});
    const CommandLineOptions& options = parsed.options;
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "Kx_WebServer: %s\n\n%s", parsed.error.c_str(), UsageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("Kx_WebServer %.*s\n", int(kProductVersion.size()), kProductVersion.data());
        return 0;
    }
    if (options.command != ProfileCommand::None)
        return RunProfileCommand(options, stdout, stderr);

    bool windows = !options.headless && DisplayNamed();
    if (!options.headless && !windows)
        std::fputs("Kx_WebServer: no display (DISPLAY and WAYLAND_DISPLAY are not set); running headless\n", stderr);
#ifdef KX_DESKTOP_PROGRAM
    if (windows) {
        ExecSibling(KX_DESKTOP_PROGRAM, argv);
        std::perror("Kx_WebServer: " KX_DESKTOP_PROGRAM);
        windows = false;
    }
#endif
    ApplyRunOptions(options);

    RaiseDescriptorLimit();
    EventLoop loop;
    if (!loop.valid()) {
        std::perror("Kx_WebServer: event loop");
        return 1;
    }
    // Before any thread starts, so that the signals reach the loop alone.
    std::function<void()> onStopSignal = [&loop] { loop.Quit(0); };
    SignalWatch signals(loop, [&onStopSignal](int) { onStopSignal(); });
#ifdef KX_DESKTOP
    if (windows) {
        if (std::optional<int> status = RunDesktop(loop, argc, argv))
            return *status;
        std::fputs("Kx_WebServer: no display to open a window on; running headless\n", stderr);
    }
#endif
    return RunHeadless(loop, onStopSignal);
}

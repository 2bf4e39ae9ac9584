// Kx_WebServer: the personal web server. With --headless it runs without a
// display: the profile comes from KX_HOME, messages go to stderr, and
// SIGINT or SIGTERM shut it down like the Exit command, once answers in
// flight have finished (at most five seconds).
#include "server/core/webbary_doc.h"
#include "shell/command_line.h"
#include "shell/headless_operator.h"
#include "shell/profile_commands.h"
#include "support/event_loop.h"
#include "support/signal_watch.h"

#include <cstdio>
#include <utility>

namespace {

int RunHeadless()
{
    RaiseDescriptorLimit();
    EventLoop loop;
    if (!loop.valid()) {
        std::perror("Kx_WebServer: event loop");
        return 1;
    }
    HeadlessOperator ui(loop);
    CWebbaryDoc document(loop, ui);
    // The first signal lets answers in flight finish; a second one ends at once.
    bool draining = false;
    SignalWatch signals(loop, [&](int) {
        if (std::exchange(draining, true))
            loop.Quit(0);
        else
            document.Drain([&loop] { loop.Quit(0); });
    });
    loop.SetIdleHook([&document] { return document.ProcessRequestQueue(); });
    document.OnNewDocument();
    int status = loop.Run();
    document.OnCloseDocument();
    return status;
}

}  // namespace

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
    ApplyRunOptions(options);
    // The desktop window comes with the Qt shell; until then run headless.
    return RunHeadless();
}

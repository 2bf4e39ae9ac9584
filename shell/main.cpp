// Kx_WebServer: the personal web server. With --headless it runs without a
// display: the profile comes from KX_HOME, messages go to stderr, and
// SIGINT or SIGTERM shut it down like the Exit command.
#include "server/core/webbary_doc.h"
#include "shell/headless_operator.h"
#include "support/event_loop.h"
#include "support/signal_watch.h"

#include <cstdio>
#include <cstring>

namespace {

int RunHeadless()
{
    RaiseDescriptorLimit();
    EventLoop loop;
    if (!loop.valid()) {
        std::perror("Kx_WebServer: event loop");
        return 1;
    }
    SignalWatch signals(loop, [&loop](int) { loop.Quit(0); });
    HeadlessOperator ui(loop);
    CWebbaryDoc document(loop, ui);
    loop.SetIdleHook([&document] { return document.ProcessRequestQueue(); });
    document.OnNewDocument();
    int status = loop.Run();
    document.OnCloseDocument();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            return RunHeadless();
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: Kx_WebServer [--headless]\n"
                        "  --headless  run the server without a window; the profile is $KX_HOME\n");
            return 0;
        }
    }
    // The desktop window comes with the Qt shell; until then run headless.
    return RunHeadless();
}

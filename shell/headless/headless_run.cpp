/*
 * Runs the server document with a headless operator until the loop quits, then closes the document
 * and returns the loop's status.
 */
#include "shell/headless/headless_run.h"

#include "server/core/server_document.h"
#include "shell/headless/headless_operator.h"
#include "support/event_loop.h"

#include <utility>

int RunHeadless(EventLoop& loop, std::function<void()>& onStopSignal)
{
    HeadlessOperator ui(loop);
    ServerDocument document(loop, ui);
    bool draining = false;
    onStopSignal = [&] {
        if (std::exchange(draining, true))
            loop.Quit(0);
        else
            document.Drain([&loop] { loop.Quit(0); });
    };
    loop.SetIdleHook([&document] { return document.ProcessRequestQueue(); });
    document.OnNewDocument();
    int status = loop.Run();
    // This runs before the locals go, so a late signal only quits the loop.
    onStopSignal = [&loop] { loop.Quit(0); };
    document.OnCloseDocument();
    return status;
}

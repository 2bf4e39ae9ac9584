/*
 * Runs the document with a headless operator, serving queued requests when idle, and returns the
 * loop's status.
 */
#include "shell/headless_run.h"

#include "server/core/webbary_doc.h"
#include "shell/headless_operator.h"
#include "support/event_loop.h"

int RunHeadless(EventLoop& loop)
{
    HeadlessOperator ui(loop);
    CWebbaryDoc document(loop, ui);
    loop.SetIdleHook([&document] { return document.ProcessRequestQueue(); });
    document.OnNewDocument();
    int status = loop.Run();
    document.OnCloseDocument();
    return status;
}

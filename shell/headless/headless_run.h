// The server without a window: messages to stderr, dialogs answered from
// the stored settings, until SIGINT or SIGTERM, or until the server ends the
// program itself (it cannot listen, or the first run fails).
#pragma once

#include <functional>

class EventLoop;

// Points `onStopSignal` at the shutdown for the run: the first SIGINT or
// SIGTERM lets answers in flight finish (at most five seconds), a second one
// ends at once.
int RunHeadless(EventLoop& loop, std::function<void()>& onStopSignal);

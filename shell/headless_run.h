// The server without a window: messages to stderr, dialogs answered from
// the stored settings, until SIGINT, SIGTERM or the Exit command.
#pragma once

class EventLoop;

int RunHeadless(EventLoop& loop);

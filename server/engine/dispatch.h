// Chooses the responder for a request whose header block is complete.
#pragma once

class CRequestSocket;

enum class DispatchResult { Answered, ProgramStarted };

DispatchResult Dispatch(CRequestSocket& connection);

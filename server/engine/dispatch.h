// Chooses the responder for a request whose header block is complete.
#pragma once

class Connection;

enum class DispatchResult {
    Answered,        // the answer is in the output buffer (or attached)
    ProgramStarted,  // a program runs; the answer follows once it has ended
    Building,        // the answer is built over the next loop turns
};

DispatchResult Dispatch(Connection& connection);

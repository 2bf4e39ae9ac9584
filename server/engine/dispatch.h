// Chooses the responder for a request whose header block is complete.
#pragma once

class Answer;

enum class DispatchResult {
    Answered,    // the answer is written (or attached)
    RunProgram,  // a program is to run; the answer follows once it has ended
    Building,    // the answer is built over the next loop turns
};

DispatchResult Dispatch(Answer& answer);

// An answer's body made while it is sent rather than all at once: the
// connection asks for the next piece each time what it had has gone out,
// so memory holds one piece however long the body.
#pragma once

#include <string_view>

class GeneratedBody {
public:
    virtual ~GeneratedBody() = default;
    // The next piece, valid until the next call; empty once the body is
    // complete (no piece before that is empty).
    virtual std::string_view NextPiece() = 0;
    // Once it has given its empty piece: the body could not be made whole.
    // Its answer is then cut off, so that the client cannot take what it
    // has for the whole.
    virtual bool Failed() const { return false; }
};

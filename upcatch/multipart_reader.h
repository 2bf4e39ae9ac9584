// A multipart/form-data body (RFC 7578, on RFC 2046 section 5.1) read as
// it arrives, in pieces of any size. Each part's header is handed over when
// it is whole and its content as it comes, so that the reader never holds
// more than one header line, or a delimiter's length of content, beyond
// the piece it was given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace upcatch {

// Line limits, line end included.
inline constexpr size_t kMaxBoundaryLineBytes = 63;
inline constexpr size_t kMaxHeaderLineBytes = 2047;

class MultipartReader {
public:
    // What the reader hands over; any call answering false stops it.
    class Parts {
    public:
        virtual ~Parts() = default;
        // A part's header is whole: its Content-Disposition line (empty
        // when it has none).
        virtual bool Begin(std::string_view disposition) = 0;
        // The part's next content bytes.
        virtual bool Content(std::string_view bytes) = 0;
        // The part's content is whole.
        virtual bool End() = 0;
    };

    enum class Status {
        NeedMore,   // the closing delimiter has not arrived yet
        Done,       // it has; what follows it is not read
        Malformed,  // the body is not multipart as its first line opens it
        Stopped,    // a call to Parts answered false
    };

    explicit MultipartReader(Parts& parts) : parts_(parts) {}

    // Reads the body's next piece. Once the answer is other than NeedMore,
    // it stays so and further pieces are not read.
    Status Read(std::string_view piece);

private:
    enum class State { OpeningLine, HeaderLine, Content, AfterDelimiter, Ended };
    enum class Step { Continue, NeedMore, Done, Malformed, Stopped };

    Step TakeOpeningLine();
    Step TakeHeaderLine();
    Step TakeContent();
    Step TakeDelimiterEnd();
    // The next whole line (line end taken off, a CR before the LF too), or
    // none when it has not arrived; `tooLong` when it cannot fit `maxBytes`.
    bool NextLine(size_t maxBytes, std::string_view& line, bool& tooLong);
    std::string_view Unread() const { return std::string_view(buffer_).substr(taken_); }

    Parts& parts_;
    State state_ = State::OpeningLine;
    Status status_ = Status::NeedMore;
    std::string delimiter_;    // CR LF, "--" and the boundary
    std::string disposition_;  // of the part whose header is being read
    std::string buffer_;       // what has arrived and is not taken yet, from taken_
    size_t taken_ = 0;
};

}  // namespace upcatch

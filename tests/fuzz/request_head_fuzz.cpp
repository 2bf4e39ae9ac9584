// The request head as the connection reads it: lines taken from the input
// buffer, the request line, header lines up to the empty line, the end of
// the block, and a chunked body after it. Every status the parser returns
// must be one the connection can answer.
#include "server/engine/chunked_body.h"
#include "server/engine/limits.h"
#include "server/engine/request.h"
#include "support/paged_buffer.h"
#include "tests/server/engine/fake_context.h"

#include <cstdlib>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsAnswerable(int status)
{
    return status == 0 || status == 400 || status == 413 || status == 414 || status == 501;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FakeContext context;
    context.users["alice"] = "secret";
    Request request(context);
    PagedBuffer input(limits::kConnectionBufferBytes);
    input.append(std::string_view(reinterpret_cast<const char*>(data), size));

    std::string_view line;
    if (!input.TakeLine(line) || !request.ParseRequestLine(line))
        return 0;
    int status = 0;
    if (request.simpleRequest) {
        status = request.EndHeaderBlock(context.maxPostBytes);
    } else {
        while (status == 0 && input.TakeLine(line)) {
            if (line.empty()) {
                status = request.EndHeaderBlock(context.maxPostBytes);
                break;
            }
            status = request.ParseHeaderLine(line);
        }
    }
    Expect(IsAnswerable(status));
    if (status != 0)
        return 0;
    // Whatever reaches a program's environment is a token name and a value
    // without NUL or CR.
    for (const auto& [name, value] : request.headers) {
        Expect(!name.empty() && name.find_first_of(std::string_view(" \t:=\0\r\n", 7)) == std::string::npos);
        Expect(value.find('\0') == std::string::npos && value.find('\r') == std::string::npos);
    }
    if (request.credentialsGiven)
        request.ApplyCredentialCheck(context.Verdict(request.user, request.password));
    if (request.state == RequestState::BodyChunked) {
        ChunkedBody body;
        size_t used = 0;
        std::string decoded;
        ChunkedBody::Result result = body.Feed(input.view(), used, 1 << 20, decoded);
        Expect(used <= input.size() && decoded.size() <= (1u << 20) && decoded.size() <= used);
        if (result == ChunkedBody::Result::Done)
            request.TakeDecodedBodyLength(decoded.size());
    }
    return 0;
}

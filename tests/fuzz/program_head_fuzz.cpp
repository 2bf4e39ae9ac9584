// The head a program writes, as the server relays it: whatever the program
// prints, the relayed lines and status can add no line of their own.
#include "server/engine/cgi_head.h"

#include <cstdlib>
#include <string_view>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// Each line ends in CR LF and holds no other CR, LF or NUL.
bool AreWholeLines(std::string_view lines)
{
    while (!lines.empty()) {
        size_t end = lines.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        if (lines.substr(0, end).find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return false;
        lines.remove_prefix(end + 2);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view output(reinterpret_cast<const char*>(data), size);
    for (bool whole : {false, true}) {
        std::optional<ProgramHead> head = ParseProgramHead(output, whole);
        if (whole)
            Expect(head.has_value());
        if (!head || head->malformed)
            continue;
        Expect(head->bodyOffset <= output.size());
        Expect(AreWholeLines(head->lines));
        Expect(head->statusText.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }
    return 0;
}

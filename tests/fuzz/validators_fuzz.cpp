// Entity tags, byte ranges, HTTP dates and the conditional headers that use
// them: five header values, one per input line.
#include "server/engine/http_dates.h"
#include "server/engine/validators.h"

#include <cstdlib>
#include <string_view>

namespace {

// abort makes the fuzzer record the input as a failure.
void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// Returns the text up to the first LF and advances past it; with no LF it returns the rest and
// empties the text, so any missing lines come back empty. A CR before the LF stays in the line.
std::string_view NextLine(std::string_view& text)
{
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The whole input also goes to each single-value parser; results are ignored, only returning
    // without a fault matters.
    ParseHttpDate(text);
    ParseEntityTag(text);
    ParseRangeStart(text);

    ConditionalHeaders headers;
    headers.ifModifiedSince = NextLine(text);
    headers.ifNoneMatch = NextLine(text);
    headers.unlessModifiedSince = NextLine(text);
    headers.ifRange = NextLine(text);
    headers.range = NextLine(text);
    // With size 0 no rangeStart can be below the size, so any Range value must yield 200 or 304
    // there, never 206.
    for (uint64_t fileSize : {uint64_t(0), uint64_t(1000)}) {
        ConditionalOutcome outcome = EvaluateConditions(headers, fileSize, 1'000'000'000);
        Expect(outcome.status == 200 || outcome.status == 206 || outcome.status == 304);
        if (outcome.status == 206)
            Expect(outcome.rangeStart < fileSize);
    }
    return 0;
}

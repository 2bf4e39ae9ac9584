// Validators of a file answer and the conditional headers that test them
// (RFC 9110, sections 8.8 and 13): modification dates, entity tags built
// from size and time, and one open-ended byte range.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

enum class TagStrength { Strong, Weak };

// "\"0-<size>-<time>\"" in lower-case hex; the weak form starts with "W/".
std::string FormatEntityTag(uint64_t size, time_t fileTime, TagStrength strength);

struct EntityTag {
    uint64_t zero = 0;
    uint64_t size = 0;
    uint64_t time = 0;
};

// Reads a tag in that form (an optional "W/" skipped). Numbers that cannot
// be read, and every number after them, count as 0.
EntityTag ParseEntityTag(std::string_view value);

// The start of "bytes=<start>[-...]" as a signed number; 0 when there is none.
int64_t ParseRangeStart(std::string_view value);

// The request headers that make an answer conditional; empty when absent.
struct ConditionalHeaders {
    std::string_view ifModifiedSince;
    std::string_view ifNoneMatch;
    std::string_view unlessModifiedSince;
    std::string_view ifRange;
    std::string_view range;
};

struct ConditionalOutcome {
    int status = 200;         // 200, 206 or 304
    uint64_t rangeStart = 0;  // for 206
};

// The first header present decides: "if-modified-since" (a valid date),
// then "if-none-match" (by the tag's time only), then
// "unless-modified-since" with "if-range", else "range" alone.
// Unreadable values never fail: they only change which status follows.
ConditionalOutcome EvaluateConditions(const ConditionalHeaders& headers, uint64_t fileSize, time_t fileTime);

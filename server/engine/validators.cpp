/*
 * Builds and reads the entity tags of file answers and decides from the conditional request
 * headers whether a file goes out whole (200), from an offset (206) or not at all (304). The
 * helpers consume a string_view from its front and return false when the text they expect is
 * absent. That lets ParseEntityTag chain them with && and stop at the first unreadable part.
 * EvaluateConditions reads the headers in a fixed order and uses ParseEntityTag and
 * ParseRangeStart for the values it compares.
 */
#include "server/engine/validators.h"

#include "server/engine/http_dates.h"
#include "support/url.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

void SkipBlanks(std::string_view& text)
{
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t'))
        text.remove_prefix(1);
}

// A hexadecimal number as "%lx" reads one: blanks, a sign, an optional "0x".
// Saturates at the largest value.
bool TakeHex(std::string_view& text, uint64_t& number)
{
    SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // "0x" is skipped only when a hex digit follows it, so "0x" alone reads as the digit 0 and
    // leaves "x" unread.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexValue(text[2]) >= 0)
        text.remove_prefix(2);
    size_t digits = 0;
    number = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    // Once the number exceeds kMax >> 4, another shift would overflow, so it stays at kMax for
    // every further digit.
    for (; digits < text.size() && HexValue(text[digits]) >= 0; ++digits)
        number = number > (kMax >> 4) ? kMax : (number << 4) | static_cast<uint64_t>(HexValue(text[digits]));
    text.remove_prefix(digits);
    // Negation wraps modulo 2^64: "-1" reads as the largest value.
    if (negative)
        number = 0 - number;
    // A sign or blanks without a digit are still consumed, yet the result is false.
    return digits > 0;
}

bool TakeChar(std::string_view& text, char expected)
{
    if (text.empty() || text[0] != expected)
        return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string FormatEntityTag(uint64_t size, time_t fileTime, TagStrength strength)
{
    // W/"0-<size>-<time>" in hexadecimal, by hand: it is on every file answer's path.
    char text[48];
    char* at = text;
    if (strength == TagStrength::Weak)
        at = std::copy_n("W/", 2, at);
    at = std::copy_n("\"0-", 3, at);
    constexpr int kHexDigits = 16;  // of any 64-bit number
    // Lower-case hex without leading zeros, so size 255 and time 16 give "0-ff-10" in quotes; at
    // most 39 characters fit the 48-byte buffer.
    at = std::to_chars(at, at + kHexDigits, size, 16).ptr;
    *at++ = '-';
    at = std::to_chars(at, at + kHexDigits, static_cast<uint64_t>(fileTime), 16).ptr;
    *at++ = '"';
    return std::string(text, at);
}

EntityTag ParseEntityTag(std::string_view value)
{
    // Any value beginning with 'W' loses its first two characters, whatever they are.
    if (value.starts_with('W'))
        value.remove_prefix(std::min<size_t>(2, value.size()));
    // The chain stops at the first failure, so later fields stay 0: "\"0-1a-zz\"" gives size 26
    // and time 0.
    EntityTag tag;
    (void)(TakeChar(value, '"') && TakeHex(value, tag.zero) && TakeChar(value, '-') && TakeHex(value, tag.size) &&
           TakeChar(value, '-') && TakeHex(value, tag.time));
    return tag;
}

int64_t ParseRangeStart(std::string_view value)
{
    constexpr std::string_view kUnit = "bytes=";
    if (!value.starts_with(kUnit))
        return 0;
    value.remove_prefix(kUnit.size());
    SkipBlanks(value);
    bool negative = false;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        negative = value[0] == '-';
        value.remove_prefix(1);
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t start = 0;
    // Digits are read up to the first non-digit and saturate at the int64 maximum: "bytes=400-"
    // gives 400, while "bytes=-500" gives -500.
    for (size_t i = 0; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        start = start > (kMax - 9) / 10 ? kMax : start * 10 + (value[i] - '0');
    return negative ? -start : start;
}

ConditionalOutcome EvaluateConditions(const ConditionalHeaders& headers, uint64_t fileSize, time_t fileTime)
{
    auto fileTimeBits = static_cast<uint64_t>(fileTime);
    if (!headers.ifModifiedSince.empty()) {
        // Only a file strictly newer than the date gets 200; equal times give 304. An unreadable
        // date falls through to the next header.
        if (std::optional<time_t> since = ParseHttpDate(headers.ifModifiedSince))
            return {fileTime > *since ? 200 : 304};
    }
    // Only the tag's time is compared and its size is ignored; an unreadable tag has time 0, so
    // any file with a positive time gets 200.
    if (!headers.ifNoneMatch.empty())
        return {fileTimeBits > ParseEntityTag(headers.ifNoneMatch).time ? 200 : 304};

    if (!headers.unlessModifiedSince.empty()) {
        std::optional<time_t> unless = ParseHttpDate(headers.unlessModifiedSince);
        if (unless && fileTime <= *unless) {
            EntityTag tag = ParseEntityTag(headers.ifRange);
            int64_t start = headers.range.empty() ? 0 : ParseRangeStart(headers.range);
            // For size 1000 and "bytes=400-", 206 from 400 follows only with If-Range present, its
            // tag size 0x3e8 and its time not after the date; otherwise 200.
            bool partial = !headers.ifRange.empty() && tag.time <= static_cast<uint64_t>(*unless) &&
                           tag.size == fileSize && start > 0 && static_cast<uint64_t>(start) < fileSize;
            return partial ? ConditionalOutcome{206, static_cast<uint64_t>(start)} : ConditionalOutcome{200};
        }
    }
    if (headers.range.empty())
        return {200};
    // With a 1000-byte file, "bytes=1000-" gives 200, and "bytes=0-" or a range without "bytes="
    // gives 206 from 0.
    auto start = static_cast<uint64_t>(ParseRangeStart(headers.range));  // negative: beyond any size
    return start >= fileSize ? ConditionalOutcome{200} : ConditionalOutcome{206, start};
}

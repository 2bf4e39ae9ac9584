/*
 * Case folding and case-insensitive comparison that touch only ASCII letters, plus trimming and
 * byte-count text, all over string views. Equality and the prefix test fold to lower case, while
 * ordering folds to upper case, so bytes lying between the two letter ranges, such as '_', sort
 * after every letter; LessIgnoringCase then breaks ties on raw bytes so that only identical
 * strings compare equal.
 */
#include "support/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

static char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && EqualsIgnoreCase(text.substr(0, head.size()), head);
}

int CompareIgnoreCase(std::string_view a, std::string_view b)
{
    // Bytes are compared up to the shorter length; when those all match, the shorter view sorts
    // first, so "ab" comes before "ABC".
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Upper case, as NTFS folds: "_" sorts after the letters.
        auto x = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(a[i])));
        auto y = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(b[i])));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool LessIgnoringCase(std::string_view a, std::string_view b)
{
    const int order = CompareIgnoreCase(a, b);
    // Ties break on the raw bytes: "A" sorts before "a" because 0x41 is below 0x61.
    return order != 0 ? order < 0 : a < b;
}

std::string_view TrimView(std::string_view text, std::string_view set)
{
    size_t begin = text.find_first_not_of(set);
    // Text made only of bytes from the set, or empty text, gives an empty view.
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(set);
    return text.substr(begin, end - begin + 1);
}

std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

std::string AsciiUppered(std::string_view text)
{
    std::string uppered(text);
    for (char& c : uppered)
        c = AsciiUpper(c);
    return uppered;
}

std::string ByteCountText(uint64_t count)
{
    // The units start at KB because counts below 1024 are printed exactly.
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    if (count < 1024)
        return std::to_string(count) + (count == 1 ? " byte" : " bytes");
    double value = static_cast<double>(count) / 1024.0;
    size_t unit = 0;
    // Divides until the value is below 1024 or the last unit is reached: 1536 gives 1.5 KB, and 3
    // * 1024 * 1024 goes 3072 then 3.0 MB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    // The value stays under 1024 except in PB, where a uint64_t reaches at most 16384.0, which
    // fits easily.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

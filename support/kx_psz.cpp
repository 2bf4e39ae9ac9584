/*
 * Case-insensitive comparison, trimming and in-place editing for KX_PSZ and for plain string
 * views. The members delegate to the free helpers on the string's own view, and the editing
 * members return *this so calls chain; trim, for instance, runs trimback and then trimfrnt.
 * Folding is ASCII-only except in CompareIgnoreCase, which goes through std::toupper and so
 * follows the C locale. Bytes formats counts in steps of 1024.
 */
#include "support/kx_psz.h"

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

// Sizes are compared first, so texts of different lengths are never equal; bytes outside A–Z and
// a–z must match exactly.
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

// The first differing folded byte decides; when one text is a prefix of the other, the shorter
// sorts first, so "ab" comes before "ABC". "Ab" sorts before "A_" because 'B' (0x42) is below '_'
// (0x5F).
int CompareIgnoreCase(std::string_view a, std::string_view b)
{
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

// Ties under folding fall back to byte order, so "ABC" sorts before "abc" (0x41 < 0x61) and no two
// distinct texts compare equal.
bool LessIgnoringCase(std::string_view a, std::string_view b)
{
    const int order = CompareIgnoreCase(a, b);
    return order != 0 ? order < 0 : a < b;
}

// Returns a subview of `text` without copying; an empty text, or one made only of `set`
// characters, gives an empty view.
std::string_view TrimView(std::string_view text, std::string_view set)
{
    size_t begin = text.find_first_not_of(set);
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(set);
    return text.substr(begin, end - begin + 1);
}

bool KX_PSZ::equi(std::string_view other) const { return EqualsIgnoreCase(*this, other); }

bool KX_PSZ::headequi(std::string_view head) const { return StartsWithIgnoreCase(*this, head); }

KX_PSZ& KX_PSZ::trimfrnt(std::string_view set)
{
    size_t begin = find_first_not_of(set);
    // A text made only of `set` characters yields npos, and the whole text is erased.
    erase(0, begin == npos ? size() : begin);
    return *this;
}

KX_PSZ& KX_PSZ::trimback(std::string_view set)
{
    size_t end = find_last_not_of(set);
    // For "ab  ", end is 1 and everything from index 2 is erased; npos means nothing is kept.
    erase(end == npos ? 0 : end + 1);
    return *this;
}

KX_PSZ& KX_PSZ::tolower()
{
    for (char& c : *this)
        c = AsciiLower(c);
    return *this;
}

KX_PSZ& KX_PSZ::toupper()
{
    for (char& c : *this)
        c = AsciiUpper(c);
    return *this;
}

KX_PSZ& KX_PSZ::replace(char from, char to)
{
    for (char& c : *this)
        if (c == from)
            c = to;
    return *this;
}

KX_PSZ& KX_PSZ::shftleft(size_t n)
{
    // std::string::erase clamps the count, so shifting by more than the length empties the text.
    erase(0, n);
    return *this;
}

long KX_PSZ::atol() const { return std::atol(c_str()); }

// For "a,b" with ",", this returns "a" and leaves "b". With no delimiter, substr(0, npos) takes
// everything.
KX_PSZ KX_PSZ::strtok(std::string_view delimiters)
{
    size_t at = find_first_of(delimiters);
    KX_PSZ head(std::string_view(*this).substr(0, at));
    erase(0, at == npos ? size() : at + 1);
    return head;
}

KX_PSZ KX_PSZ::Bytes(uint64_t count)
{
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    // Below 1024 the count is exact, with "1 byte" singular.
    if (count < 1024)
        return KX_PSZ(std::to_string(count) + (count == 1 ? " byte" : " bytes"));
    double value = static_cast<double>(count) / 1024.0;
    size_t unit = 0;
    // Divides while the value is at least 1024, stopping at PB. For example, 1536 gives "1.5 KB",
    // 1048576 gives "1.0 MB", and anything past 1024 PB stays in PB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return KX_PSZ(text);
}

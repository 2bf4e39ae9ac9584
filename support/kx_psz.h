// KX_PSZ: the owning narrow text of the program. A std::string with the
// comparisons and trims the server code reads best with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kBlanks = " \t\r\n";

class KX_PSZ : public std::string {
public:
    using std::string::string;
    KX_PSZ() = default;
    KX_PSZ(const std::string& s) : std::string(s) {}
    KX_PSZ(std::string&& s) : std::string(std::move(s)) {}
    KX_PSZ(std::string_view s) : std::string(s) {}

    size_t len() const { return size(); }
    char first() const { return empty() ? '\0' : front(); }
    char last() const { return empty() ? '\0' : back(); }

    bool equi(std::string_view other) const;
    bool headequ(std::string_view head) const { return std::string_view(*this).starts_with(head); }
    bool headequi(std::string_view head) const;
    bool tailequ(std::string_view tail) const { return std::string_view(*this).ends_with(tail); }
    bool contains(char c) const { return find(c) != npos; }
    bool contains(std::string_view s) const { return find(s) != npos; }
    bool contains_any(std::string_view set) const { return find_first_of(set) != npos; }

    KX_PSZ& trim(std::string_view set = kBlanks) { return trimback(set).trimfrnt(set); }
    KX_PSZ& trimfrnt(std::string_view set = kBlanks);
    KX_PSZ& trimback(std::string_view set = kBlanks);
    KX_PSZ& tolower();
    KX_PSZ& toupper();
    KX_PSZ& replace(char from, char to);
    KX_PSZ& shftleft(size_t n);

    long atol() const;
    // Text before the first delimiter; both are removed from this text.
    // Without a delimiter the whole text is returned and this becomes empty.
    KX_PSZ strtok(std::string_view delimiters);

    // Short human-readable byte count: "512 bytes", "1.2 KB", "3.4 MB", "5.0 GB".
    static KX_PSZ Bytes(uint64_t count);
};

// Free helpers on plain views, for code that does not own its text.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view head);
// Below, equal or above zero as `a` sorts before, with or after `b`, ASCII
// letters folded to upper case (the order NTFS lists names in).
int CompareIgnoreCase(std::string_view a, std::string_view b);
// The same order; names equal but for case are ordered by their bytes.
bool LessIgnoringCase(std::string_view a, std::string_view b);
std::string_view TrimView(std::string_view text, std::string_view set = kBlanks);
char AsciiLower(char c);

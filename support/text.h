// Text helpers on plain views: ASCII case folding, comparisons that ignore
// case, trimming and short byte counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kBlanks = " \t\r\n";

// Copies of `text` with ASCII letters folded; other bytes as they stand.
std::string AsciiLowered(std::string_view text);
std::string AsciiUppered(std::string_view text);

// Short human-readable byte count: "512 bytes", "1.2 KB", "3.4 MB", "5.0 GB".
std::string ByteCountText(uint64_t count);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view head);
// Below, equal or above zero as `a` sorts before, with or after `b`, ASCII
// letters folded to upper case (the order NTFS lists names in).
int CompareIgnoreCase(std::string_view a, std::string_view b);
// The same order; names equal but for case are ordered by their bytes.
bool LessIgnoringCase(std::string_view a, std::string_view b);
std::string_view TrimView(std::string_view text, std::string_view set = kBlanks);
char AsciiLower(char c);

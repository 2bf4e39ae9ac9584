// The blocked-address file: 8-bit text, one entry a line, written as
// "address<TAB>name<TAB>start<TAB>duration<CR><LF>" and read loosely, so
// that a hand-edited file is understood.
#pragma once

#include "server/core/block_entry.h"

#include <optional>
#include <string>
#include <string_view>

// A longer line is read as several pieces, each parsed on its own.
inline constexpr size_t kBlockLinePieceChars = 255;
// A longer word is cut to this length.
inline constexpr size_t kBlockWordChars = 127;

// One piece of a line: trimmed, then two words and two signed decimal
// numbers separated by white space. A missing number, and every number
// after one that cannot be read, counts as 0. Nothing for an empty piece.
std::optional<BlockEntry> ParseBlockLine(std::string_view piece);
std::string FormatBlockLine(const BlockEntry& entry);

// Appends the file's entries that are active at `now`; false when the file
// cannot be opened.
bool ReadBlockFile(const std::string& path, time_t now, BlockEntries& entries);
// Writes the file anew with the entries active at `now`; false when it
// cannot be opened or written.
bool WriteBlockFile(const std::string& path, const BlockEntries& entries, time_t now);

// The blocked-address file: 8-bit text, one entry a line, written as
// "address<TAB>name<TAB>start<TAB>duration<CR><LF>" and read loosely, so
// that a hand-edited file is understood.
#pragma once

#include "server/core/block_entry.h"
#include "support/file_store.h"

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

// The entries of a file's text that are active at `now`, in file order.
BlockEntries ParseBlockText(std::string_view text, time_t now);
// The file's text for the entries active at `now`.
std::string FormatBlockText(const BlockEntries& entries, time_t now);

// Replaces the file whole (ReplaceFile), so that a reader never finds it
// empty or half written. A file made read-only is left as it is. The
// identity of the file as written, or nothing when it was not.
std::optional<FileIdentity> WriteBlockFile(const std::string& path, std::string_view text);

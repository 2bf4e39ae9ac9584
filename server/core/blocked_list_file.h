// The blocked-address file: 8-bit text, one entry a line, written as
// "address<TAB>name<TAB>start<TAB>duration<CR><LF>" and read loosely, so
// that a hand-edited file is understood. The address may name a prefix
// ("192.0.2.0/24", "2001:db8:1:2::/64"). A line that is not a whole entry
// is never lost: one without its start and duration is kept as it stands,
// and one whose address is no address stays an entry that blocks nobody;
// both are reported with their line number.
#pragma once

#include "server/core/block_entry.h"
#include "support/file_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A longer line is read as several pieces, each parsed on its own.
inline constexpr size_t kBlockLinePieceChars = 255;
// A longer word is cut to this length.
inline constexpr size_t kBlockWordChars = 127;

enum class BlockLineFault {
    None,
    NoTimes,       // the start or the duration is missing or not a number
    NotAnAddress,  // the address is neither an IP address nor a prefix
};

struct BlockLine {
    BlockEntry entry;
    BlockLineFault fault = BlockLineFault::None;
};

// One piece of a line: trimmed, then two words and two signed decimal
// numbers separated by white space. A missing number, and every number
// after one that cannot be read, counts as 0 in the entry. Nothing for an
// empty piece.
std::optional<BlockLine> ParseBlockLine(std::string_view piece);
std::string FormatBlockLine(const BlockEntry& entry);

// A piece that is no entry, written back as it stands.
struct UnreadBlockLine {
    std::string text;      // trimmed
    size_t entriesBefore;  // entries ahead of it, so that a rewrite keeps its place
};

// A line to tell the person who edits the file about.
struct BlockLineProblem {
    size_t lineNumber;  // from 1, in the file as read
    std::string text;   // the piece, trimmed
    BlockLineFault fault;
};

struct BlockFileRead {
    BlockEntries entries;  // those active at the time of reading, in file order
    std::vector<UnreadBlockLine> unread;
    std::vector<BlockLineProblem> problems;
};
BlockFileRead ParseBlockFile(std::string_view text, time_t now);
// The entries active at `now`, with the unread lines in their places.
std::string FormatBlockFile(const BlockEntries& entries, const std::vector<UnreadBlockLine>& unread, time_t now);
// "PATH:LINE: ..." saying what is wrong with the line and what becomes of it.
std::string BlockLineProblemText(std::string_view path, const BlockLineProblem& problem);

// Replaces the file whole (ReplaceFile), so that a reader never finds it
// empty or half written. A file made read-only is left as it is. The
// identity of the file as written, or nothing when it was not.
std::optional<FileIdentity> WriteBlockFile(const std::string& path, std::string_view text);

// The upload receiver's rules that touch no file or stream: the body length
// it waits for, the name a posted file comes with and the names it may be
// stored under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace upcatch {

// Longest stored name; longer names are refused, not shortened.
inline constexpr size_t kMaxNameBytes = 255;
// Files one post may carry: each is held open until the post is whole.
inline constexpr size_t kMaxFilesPerPost = 256;

// An environment value that does not fit its field counts as empty.
std::string_view FitField(const char* value, size_t maxChars);

// CONTENT_LENGTH as a C-library decimal conversion reads it (blanks, a
// sign, digits; none gives 0), taken as an unsigned 32-bit count so that a
// negative length can never be reached.
uint32_t BodyLength(std::string_view text);

// The client path: the "filename" parameter of the file part's
// Content-Disposition line, a quoted string. A ";" inside the quotes is part
// of the name, "\"" and "\\" stand for the character they escape (another
// backslash stays, as in a Windows path), "%22" is the double quote browsers
// encode, and a double quote ends the name only where the parameter ends, so
// that a name with bare quotes still arrives whole. UTF-8 bytes are kept as
// they are. None without a quoted "filename" parameter.
std::optional<std::string> ClientPath(std::string_view dispositionLine);

// The name to store: what follows the last "\", "/" or ":" of the client
// path. None when that is empty, is made only of dots ("." and ".." among
// them), holds a control character or is longer than kMaxNameBytes.
std::optional<std::string> StoredBaseName(std::string_view clientPath);

// A name split where a number goes when the name is taken: before the
// extension, its last dot. A leading dot starts no extension (".profile").
struct NameParts {
    std::string stem;
    std::string extension;  // from the last dot on; empty without one
};
NameParts SplitName(std::string_view baseName);

// Candidate 0 is the name itself, then "stem (1).extension" and on:
// "photo.jpg", "photo (1).jpg"; "README", "README (1)".
std::string CandidateName(const NameParts& parts, unsigned counter);

}  // namespace upcatch

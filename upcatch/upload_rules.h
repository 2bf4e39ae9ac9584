// The upload receiver's rules that touch no file or stream: the answer it
// always gives, the body length it waits for, the name a file is stored
// under, and where the file's bytes end in a multipart/form-data body
// (RFC 7578).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace upcatch {

// Longest stored name; longer names are refused, not shortened.
inline constexpr size_t kMaxNameBytes = 255;
// Line limits when reading the part header back, line end included.
inline constexpr size_t kMaxBoundaryLineBytes = 63;
inline constexpr size_t kMaxHeaderLineBytes = 2047;
// The closing delimiter is looked for in this many last bytes.
inline constexpr size_t kTailWindowBytes = 256;

// An environment value that does not fit its field counts as empty.
std::string_view FitField(const char* value, size_t maxChars);

// The CGI answer, written before the body is read: back to the site's root.
std::string RedirectAnswer(std::string_view serverName, std::string_view serverPort);

// CONTENT_LENGTH as a C-library decimal conversion reads it (blanks, a
// sign, digits; none gives 0), taken as an unsigned 32-bit count so that a
// negative length can never be reached.
uint32_t BodyLength(std::string_view text);

// The client path of the file part's Content-Disposition line: between the
// first and the last double quote of its third ";" piece.
std::optional<std::string> ClientPath(std::string_view dispositionLine);

// The name to store: what follows the last "\", "/" or ":" of the client
// path. None when that is empty, "." or "..", holds a control character or
// is longer than kMaxNameBytes.
std::optional<std::string> StoredBaseName(std::string_view clientPath);

struct NameParts {
    std::string stem;       // before the last dot
    std::string extension;  // after it; empty without a dot
};
NameParts SplitName(std::string_view baseName);

// Candidate 0 is "stem.extension", then "stem(1).extension" and on; without
// an extension there is no dot.
std::string CandidateName(const NameParts& parts, unsigned counter);

// Where the file's bytes end, given their last bytes (`tail`): the offset in
// `tail` of the first CR LF followed by the delimiter text, if any.
std::optional<size_t> DelimiterCut(std::string_view tail, std::string_view delimiter);

}  // namespace upcatch

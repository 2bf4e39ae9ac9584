// The upload receiver's rules that touch no file or stream: its answers,
// the body length it waits for, the name a file is stored under, and where
// the file's bytes end in a multipart/form-data body (RFC 7578).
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

// The CGI answer once the file is stored: back to the site's root.
std::string RedirectAnswer(std::string_view serverName, std::string_view serverPort);

// Why nothing was stored.
enum class UploadFailure {
    NoFile,       // the form named no file (none was chosen)
    RefusedName,  // a name that cannot be stored (see StoredBaseName)
    Unreadable,   // the body is not a form with a file
    Truncated,    // the body ended before its announced length
    NoIncoming,   // the site has no Incoming folder
    NoRoom,       // the disk or the owner's quota is full
    WriteFailed,  // any other failure to write
};

// The CGI answer when nothing was stored: an error status and a short UTF-8
// page that says what went wrong and links to the site's root.
std::string FailureAnswer(UploadFailure failure);
// The failure a write that failed with `error` (an errno value) stands for.
UploadFailure WriteFailure(int error);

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

// Resource resolution and access control: maps a request path to a file or
// folder inside the exposed folders and decides what may be done with it.
#pragma once

#include "support/unique_fd.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>

class Answer;
class Request;
class RefusedFolders;
class SiteMap;

// The request's file attributes once resolved.
namespace file_attributes {
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr uint32_t kNormal = 0x80;
}  // namespace file_attributes

struct Resolution {
    Resolution(int answer, UniqueFd opened = {}, const struct stat& openedStatus = {})
        : status(answer), target(std::move(opened)), targetStatus(openedStatus)
    {
    }

    int status = 0;  // 200, 401, 403 or 404
    // What the answer is made from, opened before it was judged, so that
    // what is judged is what is served: a file open for reading (invalid
    // when it could not be opened), or a folder's or a program's place.
    UniqueFd target;
    struct stat targetStatus {};  // the target's, taken when it was opened
};

// Fills the request's folder record, file path (a folder's ends in "/"),
// attributes, executable record and the flags for listing, programs and
// PHP; a folder's request path gains a final "/". Where the target really
// lies, links followed, decides the refused folders and the protection.
Resolution Resolve(Request& request, const SiteMap& site, bool everythingIsPasswordProtected,
                   const RefusedFolders& refused);
bool NamesFolder(const Request& request);

// Resolution as the server applies it to every request: its site, its
// protection and the refused folders of this process.
Resolution ResolveOnServer(Request& request);
// A request for `path` (decoded, beginning with "/") from the visitor who
// sent `visitor`: its credentials' verdict holds for this one too. What an
// answer sends besides its target (an archive's files, a precompressed
// form) is resolved so, to be judged as if asked for by itself.
Request SameVisitorRequest(const Request& visitor, std::string path);

// For a resolved folder: when it holds a default document, writes the 302
// answer that leads there and returns true.
bool WriteDefaultDocumentRedirect(Answer& answer);

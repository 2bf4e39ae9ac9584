// What the upload receiver answers: the files it stored and the names it
// stored them under, or why it stored nothing. Both are UTF-8 pages that
// link back to the site; the upload page's script reads the same pages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace upcatch {

// A file stored: the name it was sent with and the name it got.
struct StoredFile {
    std::string sent;
    std::string stored;
};

// The CGI answer once every posted file is stored: "200 OK" and a page
// with one list item per file, in the order they were sent, each carrying
// both names as its data-sent and data-stored attributes.
std::string StoredAnswer(std::span<const StoredFile> files);

// Why nothing was stored.
enum class UploadFailure {
    NoFile,        // the form named no file (none was chosen)
    RefusedName,   // a name that cannot be stored (see StoredBaseName)
    TooManyFiles,  // more than kMaxFilesPerPost in one post
    Unreadable,    // the body is not a form with a file
    Truncated,     // the body ended before its announced length
    NoIncoming,    // the site has no Incoming folder
    NoRoom,        // the disk or the owner's quota is full
    WriteFailed,   // any other failure to write
};

// A failure and the file it concerns, if one.
struct FailedUpload {
    UploadFailure failure = UploadFailure::WriteFailed;
    std::string fileName;
};

// The CGI answer when nothing was stored: an error status and a short page
// that says what went wrong, and names the file when there is one.
std::string FailureAnswer(const FailedUpload& failed);
// The failure a write that failed with `error` (an errno value) stands for.
UploadFailure WriteFailure(int error);

}  // namespace upcatch

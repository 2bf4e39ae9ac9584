/*
 * Builds the upload receiver's CGI answers as whole responses: a Status line, the HTML content
 * type and a blank line, then a page. StoredAnswer lists each stored file with both of its names.
 * FailureAnswer turns a FailedUpload into a status and text through TextOf. Both pages start with
 * PageStart and end with AppendLinks. WriteFailure maps the errno of a failed write onto NoRoom or
 * WriteFailed.
 */
#include "upcatch/upload_answer.h"

#include "support/html_escape.h"
#include "support/web_page.h"
#include "upcatch/upload_rules.h"

#include <cerrno>

namespace upcatch {

namespace {

// Ends in a blank line, which closes the CGI headers, so the HTML can follow at once.
constexpr std::string_view kHtmlType = "Content-Type: text/html; charset=utf-8\r\n\r\n";

std::string PageStart(std::string_view status, std::string_view title)
{
    std::string page = "Status: ";
    page.append(status).append("\r\n").append(kHtmlType);
    page.append("<!DOCTYPE html>\n<html><head>").append(kUtf8Meta).append(kViewportMeta);
    page.append("<title>").append(title).append("</title></head><body>\n");
    return page;
}

void AppendLinks(std::string& page)
{
    page.append("<p><a href=\"/upcatch.html\">Post more files</a></p>\n");
    page.append("<p><a href=\"/\">Back to the home page</a></p>\n</body></html>\n");
}

// The status line, heading and text of one failure. The explanation is a std::string because the
// too-many-files text has kMaxFilesPerPost built into it.
struct FailureText {
    const char* status;
    const char* title;
    std::string explanation;
};

FailureText TextOf(UploadFailure failure)
{
    switch (failure) {
    case UploadFailure::NoFile:
        return {"400 Bad Request", "No file was sent", "The form named no file. Choose a file, then post it."};
    case UploadFailure::RefusedName:
        return {"400 Bad Request", "The file's name cannot be used",
                "A name that is empty, is made only of dots, holds control characters or is longer than 255 "
                "bytes cannot be stored. Rename the file, then post it again. Nothing was stored."};
    case UploadFailure::TooManyFiles:
        return {"400 Bad Request", "Too many files at once",
                "One post takes at most " + std::to_string(kMaxFilesPerPost) +
                    " files. Post them in smaller groups. Nothing was stored."};
    case UploadFailure::Unreadable:
        return {"400 Bad Request", "The upload could not be read",
                "What arrived is not a form with a file in it. Nothing was stored."};
    case UploadFailure::Truncated:
        return {"400 Bad Request", "The upload was cut short",
                "The connection ended before the whole file arrived. Nothing was stored; please try again."};
    case UploadFailure::NoIncoming:
        return {"500 Internal Server Error", "There is nowhere to store uploads",
                "The site has no Incoming folder. The site's owner can create it (or let the server write the "
                "starter site again)."};
    case UploadFailure::NoRoom:
        return {"507 Insufficient Storage", "There is no room for the file",
                "The server's disk is full. Nothing was stored."};
    case UploadFailure::WriteFailed:
        // WriteFailed, like any value that no case names, gets the general write-failure text
        // below.
        break;
    }
    return {"500 Internal Server Error", "The file could not be stored",
            "Writing the file failed. Nothing was stored."};
}

}  // namespace

std::string StoredAnswer(std::span<const StoredFile> files)
{
    // A count of 1 gives "1 file stored", 0 gives "0 files stored" and 3 gives "3 files stored".
    const std::string title = files.size() == 1 ? "1 file stored" : std::to_string(files.size()) + " files stored";
    std::string page = PageStart("200 OK", title);
    page.append("<h1>").append(title).append("</h1>\n<ul>\n");
    for (const StoredFile& file : files) {
        page.append("<li data-sent=\"");
        // Names come from the client, so each one is escaped before it goes into an attribute or
        // the text. Titles and explanations are fixed text and are appended as they are.
        AppendEscapedHtml(page, file.sent);
        page.append("\" data-stored=\"");
        AppendEscapedHtml(page, file.stored);
        page.append("\"><b>");
        AppendEscapedHtml(page, file.stored);
        page.append("</b>");
        // When the names differ, the sent name was already taken, so both names are shown.
        if (file.stored != file.sent) {
            page.append(" (sent as ");
            AppendEscapedHtml(page, file.sent);
            page.append(", a name that was taken)");
        }
        page.append("</li>\n");
    }
    page.append("</ul>\n");
    AppendLinks(page);
    return page;
}

std::string FailureAnswer(const FailedUpload& failed)
{
    FailureText text = TextOf(failed.failure);
    // The title element always reads "Upload failed"; the heading carries the failure's own title.
    std::string page = PageStart(text.status, "Upload failed");
    page.append("<h1>").append(text.title).append("</h1>\n<p>").append(text.explanation).append("</p>\n");
    // An empty name means the failure concerns no single file, as with NoFile or TooManyFiles.
    if (!failed.fileName.empty()) {
        page.append("<p>The file: <b>");
        AppendEscapedHtml(page, failed.fileName);
        page.append("</b></p>\n");
    }
    AppendLinks(page);
    return page;
}

UploadFailure WriteFailure(int error)
{
    // ENOSPC (disk full) and EDQUOT (quota full) become NoRoom, which is answered with 507; every
    // other errno becomes WriteFailed.
    return error == ENOSPC || error == EDQUOT ? UploadFailure::NoRoom : UploadFailure::WriteFailed;
}

}  // namespace upcatch

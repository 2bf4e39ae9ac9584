// The upload receiver's answers: what was stored under which name, or why
// nothing was, with every name escaped.
#include "upcatch/upload_answer.h"

#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace upcatch;

namespace {

// What follows the status line in every answer, successful or not: the line end, an HTML content
// type, the blank line ending the headers, and the doctype.
constexpr std::string_view kHtmlHead = "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<!DOCTYPE html>\n";

}  // namespace

TEST(UploadAnswer, StoredFilesAreListedInOrderWithBothNamesEscaped)
{
    const StoredFile files[] = {
        {"photo.jpg", "photo (1).jpg"},
        {"<b>&\"q\"'.txt", "<b>&\"q\"'.txt"},
    };
    const std::string answer = StoredAnswer(files);
    EXPECT_TRUE(answer.starts_with("Status: 200 OK" + std::string(kHtmlHead))) << answer;
    EXPECT_NE(answer.find("<title>2 files stored</title>"), std::string::npos);
    // A stored name that differs from the sent one gets a note that the sent name was taken; the
    // second file, stored as sent, has none.
    const size_t photo = answer.find(
        "<li data-sent=\"photo.jpg\" data-stored=\"photo (1).jpg\"><b>photo (1).jpg</b> "
        "(sent as photo.jpg, a name that was taken)</li>\n");
    const size_t odd = answer.find(
        "<li data-sent=\"&lt;b&gt;&amp;&quot;q&quot;&#39;.txt\" "
        "data-stored=\"&lt;b&gt;&amp;&quot;q&quot;&#39;.txt\">"
        "<b>&lt;b&gt;&amp;&quot;q&quot;&#39;.txt</b></li>\n");
    EXPECT_NE(photo, std::string::npos) << answer;
    EXPECT_NE(odd, std::string::npos) << answer;
    // Files are listed in the order given.
    EXPECT_LT(photo, odd);
    // Only the two bold stored names add <b>; the < in the odd name comes out as &lt;.
    EXPECT_EQ(Count(answer, "<b>"), 2u) << "no markup from the names";
    EXPECT_NE(answer.find("<a href=\"/\">"), std::string::npos);
    EXPECT_NE(answer.find("<a href=\"/upcatch.html\">"), std::string::npos);

    const StoredFile one[] = {{"a", "a"}};
    // One file makes the heading singular.
    EXPECT_NE(StoredAnswer(one).find("<h1>1 file stored</h1>"), std::string::npos);
}

// Each failure kind is checked for its status, the shared head, a link home and no Location
// header.
TEST(UploadAnswer, FailuresHaveAnErrorStatusAPageAndTheFileEscaped)
{
    struct Case {
        int line;
        UploadFailure failure;
        const char* status;
    } cases[] = {
        {__LINE__, UploadFailure::NoFile, "400 Bad Request"},
        {__LINE__, UploadFailure::RefusedName, "400 Bad Request"},
        {__LINE__, UploadFailure::TooManyFiles, "400 Bad Request"},
        {__LINE__, UploadFailure::Unreadable, "400 Bad Request"},
        {__LINE__, UploadFailure::Truncated, "400 Bad Request"},
        {__LINE__, UploadFailure::NoIncoming, "500 Internal Server Error"},
        {__LINE__, UploadFailure::NoRoom, "507 Insufficient Storage"},
        {__LINE__, UploadFailure::WriteFailed, "500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        // With no file name the answer has no "The file:" paragraph.
        std::string answer = FailureAnswer({c.failure, {}});
        EXPECT_TRUE(answer.starts_with("Status: " + std::string(c.status) + std::string(kHtmlHead)))
            << c.line << answer;
        EXPECT_EQ(answer.find("Location"), std::string::npos) << c.line;
        EXPECT_EQ(answer.find("The file:"), std::string::npos) << c.line;
        EXPECT_NE(answer.find("<a href=\"/\">"), std::string::npos) << c.line;
    }
    // The TooManyFiles page states the limit of 256 files.
    EXPECT_NE(FailureAnswer({UploadFailure::TooManyFiles, {}}).find("at most 256 files"), std::string::npos);
    std::string named = FailureAnswer({UploadFailure::RefusedName, "a\x01<i>.txt"});
    // Only the HTML specials are escaped; the control byte 0x01 passes through as it is.
    EXPECT_NE(named.find("<p>The file: <b>a\x01&lt;i&gt;.txt</b></p>"), std::string::npos) << named;

    // Disk full and quota exceeded map to NoRoom, and so to 507; another errno, such as EIO, maps
    // to WriteFailed and 500.
    EXPECT_EQ(WriteFailure(ENOSPC), UploadFailure::NoRoom);
    EXPECT_EQ(WriteFailure(EDQUOT), UploadFailure::NoRoom);
    EXPECT_EQ(WriteFailure(EIO), UploadFailure::WriteFailed);
}

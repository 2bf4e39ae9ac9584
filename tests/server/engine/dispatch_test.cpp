// Which answer a request gets once its head is whole: missing targets,
// folders with and without a default document, methods and bodies that no
// file takes, and the requests that go to a program.
#include "server/engine/dispatch.h"

#include "server/engine/http_status.h"
#include "tests/server/engine/fake_context.h"
#include "tests/server/engine/recorded_answer.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// Parses a request head the way the connection does, with no body read.
void ParseHead(Request& request, std::string_view head, uint32_t maxPostBytes)
{
    // The heads in the table end with CR LF and have no blank line. Each line after the request
    // line runs to its CR LF, and the loop ends when at lands exactly on the end.
    size_t lineEnd = head.find("\r\n");
    ASSERT_TRUE(request.ParseRequestLine(head.substr(0, lineEnd)));
    for (size_t at = lineEnd + 2; at < head.size();) {
        size_t end = head.find("\r\n", at);
        ASSERT_EQ(request.ParseHeaderLine(head.substr(at, end - at)), 0);
        at = end + 2;
    }
    // A result of 0 is required so that every row starts from an accepted head with its body
    // framing settled.
    ASSERT_EQ(request.EndHeaderBlock(maxPostBytes), 0);
}

// Folder resolution is faked: found is what the site returns, with nullopt meaning no match. The
// lambda points the record's path into the temporary tree and sets isProtected and the remainder
// for each row.
TEST(Dispatch, EachKindOfRequestGetsItsAnswer)
{
    testing_support::TempFolder srv;
    for (const char* folder : {"www/withindex", "www/plain", "www/Share", "www/Scripts"})
        std::filesystem::create_directories(srv / folder);
    for (const char* file : {"www/withindex/index.html", "www/Share/a.txt", "www/Scripts/on.exe"})
        testing_support::WriteText(srv / file, "x");
    auto found = [&srv](FolderKind kind, std::string_view path, bool isFolder, std::string remainder = {},
                        uint32_t isProtected = 0) {
        return ResolvedFolder{FolderRecord{"name", "/srv", isProtected, kind}, std::move(remainder),
                              srv.path() + std::string(path), isFolder};
    };
    // kNone marks rows where nothing may be written, because the request goes on to a program.
    constexpr int kNone = 0;  // nothing written
    // A folder with index.html is redirected to it, and a plain folder without one gets 404. A
    // protected share answers 401 with this Authorization header. A program takes Content-Length,
    // chunked, or no body on GET, but a POST with no length gets 411, and a program file that is
    // missing gets 503.
    struct Case {
        int line;
        std::string head;
        std::optional<ResolvedFolder> found;
        DispatchResult result;
        int status;
        bool handedOver;
        std::string body;
        std::string location = {};
    } cases[] = {
        {__LINE__, "GET /nothing HTTP/1.1\r\n", std::nullopt, DispatchResult::Answered, 404, true, ""},
        {__LINE__, "GET /withindex/ HTTP/1.1\r\n", found(FolderKind::Root, "/www/withindex", true),
         DispatchResult::Answered, 302, true, "", "/withindex/index.html"},
        {__LINE__, "GET /plain/ HTTP/1.1\r\n", found(FolderKind::Root, "/www/plain", true), DispatchResult::Answered,
         404, true, ""},
        {__LINE__, "GET /Share/a.txt HTTP/1.1\r\n", found(FolderKind::Share, "/www/Share/a.txt", false),
         DispatchResult::Answered, 200, true, "x"},
        {__LINE__, "HEAD /Share/a.txt HTTP/1.1\r\n", found(FolderKind::Share, "/www/Share/a.txt", false),
         DispatchResult::Answered, 200, true, ""},
        {__LINE__, "GET /Share/a.txt HTTP/1.1\r\nAuthorization: Basic dTpw\r\n",
         found(FolderKind::Share, "/www/Share/a.txt", false, "", 1), DispatchResult::Answered, 401, true, ""},
        // Nothing but a program takes a body or another method; the body is
        // never read, so these are not handed over.
        {__LINE__, "PUT /Share/a.txt HTTP/1.1\r\n", found(FolderKind::Share, "/www/Share/a.txt", false),
         DispatchResult::Answered, 501, false, ""},
        {__LINE__, "POST /Share/a.txt HTTP/1.1\r\n", found(FolderKind::Share, "/www/Share/a.txt", false),
         DispatchResult::Answered, 501, false, ""},
        {__LINE__, "GET /Share/a.txt HTTP/1.1\r\nContent-Length: 5\r\n",
         found(FolderKind::Share, "/www/Share/a.txt", false), DispatchResult::Answered, 501, false, ""},
        {__LINE__, "POST /Scripts/on.exe HTTP/1.1\r\nContent-Length: 3\r\n",
         found(FolderKind::Scripts, "/www/Scripts/on.exe", false, "/on.exe"), DispatchResult::RunProgram, kNone, false,
         ""},
        {__LINE__, "POST /Scripts/on.exe HTTP/1.1\r\nTransfer-Encoding: chunked\r\n",
         found(FolderKind::Scripts, "/www/Scripts/on.exe", false, "/on.exe"), DispatchResult::RunProgram, kNone, false,
         ""},
        {__LINE__, "POST /Scripts/on.exe HTTP/1.1\r\nContent-Length: 0\r\n",
         found(FolderKind::Scripts, "/www/Scripts/on.exe", false, "/on.exe"), DispatchResult::RunProgram, kNone, false,
         ""},
        {__LINE__, "GET /Scripts/on.exe HTTP/1.1\r\n",
         found(FolderKind::Scripts, "/www/Scripts/on.exe", false, "/on.exe"), DispatchResult::RunProgram, kNone, false,
         ""},
        // A program is told its body's length: without one it is asked for.
        {__LINE__, "POST /Scripts/on.exe HTTP/1.1\r\n",
         found(FolderKind::Scripts, "/www/Scripts/on.exe", false, "/on.exe"), DispatchResult::Answered, 411, true, ""},
        // A program that could not be opened could not be judged either.
        {__LINE__, "GET /Scripts/on.exe HTTP/1.1\r\n",
         found(FolderKind::Scripts, "/www/Scripts/gone.exe", false, "/on.exe"), DispatchResult::Answered, 503, false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeSiteContext document;
        document.site.found = c.found;
        RecordedAnswer answer(document);
        // The context's post limit is passed to EndHeaderBlock as the connection would pass it.
        ParseHead(answer.request(), c.head, document.MaxPostBytes());
        EXPECT_EQ(Dispatch(answer), c.result);
        // A request bound for a program leaves the answer untouched: no status line and the head
        // not ended.
        if (c.status == kNone) {
            EXPECT_TRUE(answer.statusLine.empty()) << answer.statusLine;
            EXPECT_FALSE(answer.headEnded);
        } else {
            EXPECT_EQ(answer.statusLine, StatusText(c.status));
            EXPECT_EQ(answer.request().status, c.status);
            EXPECT_TRUE(answer.headEnded);
            // Every answer says its length, so the connection can be kept.
            ASSERT_TRUE(answer.contentLength);
            // A HEAD answer sends no body, so its stated length is not compared with the empty
            // body.
            if (!answer.request().isHead()) {
                EXPECT_EQ(*answer.contentLength, c.body.size());
            }
        }
        // Rows refused without their body being read (501) and the missing program (503) are not
        // handed over. Every other answered row is handed over once.
        EXPECT_EQ(answer.handOvers, c.handedOver ? 1 : 0);
        EXPECT_EQ(answer.body, c.body);
        // Only the index redirect sets Location; every other row expects none, which is checked as
        // an empty string.
        EXPECT_EQ(answer.Header("Location").value_or(""), c.location);
    }
}

// A Share folder with no index document is listed as a 200 HTML page in UTF-8 that names a.txt and
// is handed over once. The plain root folder in the table above got 404 instead.
TEST(Dispatch, AFolderThatMayBeListedIsListed)
{
    testing_support::TempFolder srv;
    testing_support::WriteText(srv / "a.txt", "x");
    FakeSiteContext document;
    document.site.found = ResolvedFolder{FolderRecord{"Share", "/srv", 0, FolderKind::Share}, "", srv.path(), true};
    RecordedAnswer answer(document);
    ParseHead(answer.request(), "GET /Share/ HTTP/1.1\r\n", document.MaxPostBytes());
    EXPECT_EQ(Dispatch(answer), DispatchResult::Answered);
    EXPECT_EQ(answer.request().status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(answer.body.find("a.txt"), std::string::npos);
    EXPECT_EQ(answer.handOvers, 1);
}

}  // namespace

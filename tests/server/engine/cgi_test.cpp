// A program's answer from its output: the status line it asks for, its
// relayed header lines and its body attached from where the head ends; and
// whether a request's program may run at all.
#include "server/engine/cgi.h"

#include "server/engine/http_status.h"
#include "server/engine/limits.h"
#include "support/files.h"
#include "tests/server/engine/fake_context.h"
#include "tests/server/engine/recorded_answer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

UniqueFd OutputFile(std::string_view output)
{
    UniqueFd file = CreateUnnamedFile(TemporaryFolder());
    EXPECT_TRUE(file);
    EXPECT_EQ(::write(file.get(), output.data(), output.size()), ssize_t(output.size()));
    ::lseek(file.get(), 0, SEEK_SET);
    return file;
}

TEST(AnswerFromProgram, HeadRelayedAndBodyAttached)
{
    struct Case {
        int line;
        MethodCode method;
        std::string output;
        std::string statusLine;
        std::string headerLines;
        std::optional<std::string> body;  // the attached output; nothing when none is attached
        std::optional<uint64_t> contentLength = {};
    } cases[] = {
        {__LINE__, MethodCode::Get, "Content-Type: text/plain\r\n\r\nhello", "200 OK", "Content-Type: text/plain\r\n",
         "hello"},
        {__LINE__, MethodCode::Get, "Status: 404 Not Found\nX-A: 1\n\n<p>gone", "404 Not Found", "X-A: 1\r\n",
         "<p>gone"},
        {__LINE__, MethodCode::Get, "Location: /there\r\n\r\n", "302 Redirection", "Location: /there\r\n", ""},
        {__LINE__, MethodCode::Get, "", "200 OK", "", ""},
        // The length the program gives is the server's to write: the
        // connection frames the body by it.
        {__LINE__, MethodCode::Get, "Content-Length: 5\r\nX-A: 1\r\n\r\nhello", "200 OK", "X-A: 1\r\n", "hello", 5},
        {__LINE__, MethodCode::Head, "Content-Length: 5\r\n\r\nhello", "200 OK", "", std::nullopt, 5},
        {__LINE__, MethodCode::Head, "Content-Type: text/plain\r\n\r\nhello", "200 OK", "Content-Type: text/plain\r\n",
         std::nullopt},
        // A head that could break the answer's own is never relayed.
        {__LINE__, MethodCode::Get, "X-A: 1\r\nX-B: \r\r\n\r\nbody", "500 Internal Server Error", "", std::nullopt},
        {__LINE__, MethodCode::Get, std::string(limits::kMaxProgramHeadBytes + 1, 'h'), "500 Internal Server Error", "",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeContext document;
        RecordedAnswer answer(document);
        answer.request().methodCode = c.method;
        AnswerFromProgram(answer, OutputFile(c.output));
        EXPECT_EQ(answer.statusLine, c.statusLine);
        EXPECT_EQ(answer.headerLines, c.headerLines);
        EXPECT_TRUE(answer.headEnded);
        EXPECT_TRUE(answer.body.empty());
        EXPECT_EQ(answer.contentLength, c.statusLine.starts_with("500") ? std::optional<uint64_t>(0) : c.contentLength);
        ASSERT_EQ(answer.programOutput.has_value(), c.body.has_value());
        if (c.body) {
            EXPECT_EQ(answer.programOutput->bytes, *c.body);
            EXPECT_EQ(answer.programOutput->length, Answer::kToTheEnd);
        }
        // An attached output is handed over once it has been sent.
        EXPECT_EQ(answer.handOvers, c.body ? 0 : 1);
    }
}

TEST(ProgramMayRun, OnlyARunnableProgramOrAPhpPageWithPhpOn)
{
    struct Case {
        int line;
        bool runAsProgram;
        bool php;
        std::string phpLocation;
        bool mayRun;
        int status;
        bool handedOver;
    } cases[] = {
        {__LINE__, true, false, "", true, 0, false},
        {__LINE__, false, true, "/usr/bin/php-cgi", true, 0, false},
        {__LINE__, false, true, "", false, 500, true},
        {__LINE__, false, false, "/usr/bin/php-cgi", false, 501, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeContext document;
        document.phpLocation = c.phpLocation;
        RecordedAnswer answer(document);
        answer.request().executable.runAsProgram = c.runAsProgram;
        answer.request().runThroughPhp = c.php;
        EXPECT_EQ(ProgramMayRun(answer), c.mayRun);
        EXPECT_EQ(answer.request().status, c.status);
        EXPECT_EQ(answer.headEnded, c.status != 0);
        EXPECT_EQ(answer.handOvers, c.handedOver ? 1 : 0);
    }
}

}  // namespace

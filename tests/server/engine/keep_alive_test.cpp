// When the client lets the connection carry the next request, and which
// answers end with their head.
#include "server/engine/keep_alive.h"

#include "server/engine/request.h"
#include "tests/server/engine/fake_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// HTTP/1.1 keeps the connection unless a Connection token is close. The match ignores case and is
// on whole tokens, so closed does not count, and close wins over keep-alive. HTTP/1.0 keeps the
// connection only with keep-alive. Only HTTP/1.1 takes chunked answers, and a missing, lowercase
// or other version gets neither behaviour.
TEST(KeepAlive, TheClientSaysByItsVersionAndItsConnectionHeader)
{
    struct Case {
        int line;
        std::string requestLine;
        std::vector<std::string> headerLines;
        bool keepsAlive;
        bool takesChunks;
    } cases[] = {
        {__LINE__, "GET / HTTP/1.1", {}, true, true},
        {__LINE__, "GET / HTTP/1.1", {"Connection: close"}, false, true},
        {__LINE__, "GET / HTTP/1.1", {"Connection: Close"}, false, true},
        {__LINE__, "GET / HTTP/1.1", {"Connection: TE, close"}, false, true},
        {__LINE__, "GET / HTTP/1.1", {"Connection: close", "Connection: keep-alive"}, false, true},
        {__LINE__, "GET / HTTP/1.1", {"Connection: closed"}, true, true},
        {__LINE__, "GET / HTTP/1.1", {"Connection: keep-alive"}, true, true},
        {__LINE__, "GET / HTTP/1.0", {}, false, false},
        {__LINE__, "GET / HTTP/1.0", {"Connection: keep-alive"}, true, false},
        {__LINE__, "GET / HTTP/1.0", {"Connection: Keep-Alive"}, true, false},
        {__LINE__, "GET / HTTP/1.0", {"Connection: keep-alive, close"}, false, false},
        {__LINE__, "GET /", {}, false, false},
        {__LINE__, "GET / http/1.1", {}, false, false},
        {__LINE__, "GET / HTTP/2.0", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each row builds a fresh request, so headers never carry over from the row before.
        FakeContext document;
        Request request(document);
        // The request line must parse first; ParseHeaderLine returns 0 for each header line it
        // accepts.
        ASSERT_TRUE(request.ParseRequestLine(c.requestLine));
        for (const std::string& line : c.headerLines)
            ASSERT_EQ(request.ParseHeaderLine(line), 0);
        EXPECT_EQ(ClientKeepsAlive(request), c.keepsAlive);
        EXPECT_EQ(ClientTakesChunks(request), c.takesChunks);
    }
}

// Statuses 1xx, 204 and 304 have no body for any method, and a HEAD request has no body whatever
// the status. Status 0 is not treated as bodiless.
TEST(KeepAlive, HeadAnd1xx204And304AnswersHaveNoBody)
{
    FakeContext document;
    Request get(document);
    ASSERT_TRUE(get.ParseRequestLine("GET / HTTP/1.1"));
    Request head(document);
    ASSERT_TRUE(head.ParseRequestLine("HEAD / HTTP/1.1"));
    for (int status : {100, 199, 204, 304})
        EXPECT_TRUE(AnswerHasNoBody(get, status)) << status;
    for (int status : {200, 206, 302, 400, 404, 500, 0})
        EXPECT_FALSE(AnswerHasNoBody(get, status)) << status;
    for (int status : {200, 404})
        EXPECT_TRUE(AnswerHasNoBody(head, status)) << status;
}

}  // namespace

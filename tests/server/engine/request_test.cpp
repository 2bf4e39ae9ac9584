#include "server/engine/request.h"

#include "tests/server/engine/fake_context.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct LineCase {
    const char* what;
    const char* line;
    bool parsed;
    MethodCode code;
    const char* methodText;
    const char* path;
    const char* query;
    const char* rawQuery;
    const char* version;
    bool simple;
};

const LineCase kRequestLines[] = {
    {"encoded blank in path, encoded letter in query", "GET /my%20file.html?name=%41b HTTP/1.1", true, MethodCode::Get,
     "GET", "/my file.html", "name=Ab", "name=%41b", "HTTP/1.1", false},
    {"lower-case method is another method", "get / HTTP/1.0", true, MethodCode::Other, "get", "/", "", "", "HTTP/1.0",
     false},
    {"method and target only is a simple request", "GET /index.html", true, MethodCode::Get, "GET", "/index.html", "",
     "", "", true},
    {"one word fails", "GET", false, MethodCode::Other, "", "", "", "", "", false},
    {"blanks and tabs before the target", "HEAD \t /a HTTP/1.1 ", true, MethodCode::Head, "HEAD", "/a", "", "",
     "HTTP/1.1", false},
    {"first question mark splits", "POST /s?a?b HTTP/1.1", true, MethodCode::Post, "POST", "/s", "a?b", "a?b",
     "HTTP/1.1", false},
    {"encoded question mark stays in the path", "PUT /a%3Fb HTTP/1.1", true, MethodCode::Put, "PUT", "/a?b", "", "",
     "HTTP/1.1", false},
    {"encoded ampersand decoded in query only", "GET /x?a=%26 HTTP/1.1", true, MethodCode::Get, "GET", "/x", "a=&",
     "a=%26", "HTTP/1.1", false},
    {"version keeps inner text", "GET / HTTP/1.1 extra", true, MethodCode::Get, "GET", "/", "", "", "HTTP/1.1 extra",
     false},
};

}  // namespace

TEST(RequestLine, ParsesAsReceived)
{
    for (const LineCase& c : kRequestLines) {
        FakeContext context;
        Request request(context);
        ASSERT_EQ(request.ParseRequestLine(c.line), c.parsed) << c.what;
        if (!c.parsed) {
            EXPECT_EQ(request.state, RequestState::RequestLine) << c.what;
            continue;
        }
        EXPECT_EQ(request.methodCode, c.code) << c.what;
        EXPECT_EQ(request.methodText, c.methodText) << c.what;
        EXPECT_EQ(request.path, c.path) << c.what;
        EXPECT_EQ(request.query, c.query) << c.what;
        EXPECT_EQ(request.rawQuery, c.rawQuery) << c.what;
        EXPECT_EQ(request.version, c.version) << c.what;
        EXPECT_EQ(request.simpleRequest, c.simple) << c.what;
        EXPECT_EQ(request.state, RequestState::HeaderLines) << c.what;
    }
}

TEST(HeaderLines, StoreUnderLowerCaseNamesAndFillKnownFields)
{
    FakeContext context;
    Request request(context);
    for (const char* line : {"no colon here", "Host: first", "HOST:   second  \t", "Referer: http://a/b",
                             "User-Agent: curl/8", "Connection: keep-alive", "X-Empty:"})
        EXPECT_EQ(request.ParseHeaderLine(line), 0) << line;

    EXPECT_EQ(request.host, "second");
    EXPECT_EQ(request.HeaderValue("Host"), "second");
    EXPECT_EQ(request.referer, "http://a/b");
    EXPECT_EQ(request.userAgent, "curl/8");
    EXPECT_EQ(request.HeaderValue("CONNECTION"), "keep-alive");
    EXPECT_EQ(request.HeaderValue("x-empty"), "");
    EXPECT_EQ(request.HeaderValue("missing"), "");
    EXPECT_EQ(request.headers.size(), 5u);
}

TEST(HeaderLines, ContentLengthIsReadLikeAtol)
{
    struct {
        const char* line;
        int32_t length;
        const char* storedName;
    } cases[] = {
        {"Content-Length: 1234", 1234, "content-length"},
        {"content-length: 12abc", 12, "content-length"},
        {"Content-Length: abc", 0, "content-length"},
        {"Content-Length: -5", -5, "content-length"},
        {"Content-Length: +7", 7, "content-length"},
        {"Content-Length: 99999999999", INT32_MAX, "content-length"},
        {"Content-Length: -99999999999", INT32_MIN, "content-length"},
    };
    for (const auto& c : cases) {
        FakeContext context;
        Request request(context);
        request.ParseHeaderLine(c.line);
        EXPECT_EQ(request.contentLength, c.length) << c.line;
        EXPECT_EQ(request.headers.count(c.storedName), 1u) << c.line;
    }
}

TEST(HeaderLines, RefusedWithTheirStatus)
{
    struct {
        int line;
        std::vector<std::string> lines;
        int status;
        const char* what;
    } cases[] = {
        {__LINE__, {"Content-Length : 55"}, 400, "blank before the colon"},
        {__LINE__, {"Host\t: x"}, 400, "tab before the colon"},
        {__LINE__, {" Host: x"}, 400, "folded line"},
        {__LINE__, {": x"}, 400, "empty name"},
        {__LINE__, {"Proxy=evil.example: x"}, 400, "\"=\" in the name"},
        {__LINE__, {std::string("Proxy\0x: x", 10)}, 400, "NUL in the name"},
        {__LINE__, {"X(y): z"}, 400, "separator in the name"},
        {__LINE__, {std::string("X-Note: a\0b", 12)}, 400, "NUL in a value"},
        {__LINE__, {"X-Note: a\rb"}, 400, "bare CR in a value"},
        {__LINE__, {"Authorization: Basic YWxpY2U6c2VjcmV0AGp1bms="}, 400, "NUL in decoded credentials"},
        {__LINE__, {"Authorization: Basic YQ1iOmM="}, 400, "CR in decoded credentials"},
        {__LINE__, {"Authorization: Basic Ym9iOng=", "Authorization: Basic Ym9iOnk="}, 400, "two Authorization lines"},
        {__LINE__, {"Authorization: Bearer x", "authorization: Basic Ym9iOng="}, 400, "two, of any scheme"},
        {__LINE__, {"Content-Length: 5", "Content-Length: 6"}, 400, "two lengths that differ"},
        {__LINE__, {"Content-Length: 5", "Content-Length: 5"}, 0, "the same length twice"},
        {__LINE__, {"X-Odd!#$%&'*+-.^_`|~: fine"}, 0, "every symbol a token allows"},
        {__LINE__, {"Host: a b\tc"}, 0, "blanks and tabs inside a value"},
    };
    for (const auto& c : cases) {
        FakeContext context;
        Request request(context);
        int status = 0;
        for (const std::string& line : c.lines)
            if (!status)
                status = request.ParseHeaderLine(line);
        EXPECT_EQ(status, c.status) << c.line << ": " << c.what;
    }
}

TEST(HeaderLines, BodyFramingAtTheEndOfTheBlock)
{
    struct {
        int line;
        std::vector<std::string> lines;
        int status;
        RequestState state;
    } cases[] = {
        {__LINE__, {"Transfer-Encoding: chunked"}, 0, RequestState::BodyChunked},
        {__LINE__, {"Transfer-Encoding: CHUNKED"}, 0, RequestState::BodyChunked},
        {__LINE__, {"Transfer-Encoding: gzip, chunked"}, 501, RequestState::HeaderLines},
        // Two lines are one list, whatever their order.
        {__LINE__, {"Transfer-Encoding: gzip", "Transfer-Encoding: chunked"}, 501, RequestState::HeaderLines},
        {__LINE__, {"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"}, 501, RequestState::HeaderLines},
        {__LINE__, {"Transfer-Encoding: chunked", "transfer-encoding: gzip"}, 501, RequestState::HeaderLines},
        {__LINE__, {"Transfer-Encoding: chunked", "Content-Length: 5"}, 400, RequestState::HeaderLines},
        {__LINE__, {"Content-Length: 0"}, 0, RequestState::NoBody},
    };
    for (const auto& c : cases) {
        FakeContext context;
        Request request(context);
        request.state = RequestState::HeaderLines;
        for (const std::string& line : c.lines)
            ASSERT_EQ(request.ParseHeaderLine(line), 0) << c.line;
        EXPECT_EQ(request.EndHeaderBlock(100), c.status) << c.line;
        EXPECT_EQ(request.state, c.state) << c.line;
    }
    // A decoded body goes on as one of that length, which programs are told.
    FakeContext context;
    Request request(context);
    request.ParseHeaderLine("Transfer-Encoding: chunked");
    request.EndHeaderBlock(100);
    request.TakeDecodedBodyLength(12);
    EXPECT_EQ(request.contentLength, 12);
    EXPECT_TRUE(request.lengthGiven);
    EXPECT_EQ(request.state, RequestState::BodyPending);
    EXPECT_EQ(request.HeaderValue("content-length"), "12");
    EXPECT_EQ(request.HeaderValue("transfer-encoding"), "");
}

TEST(RequestLine, OnlyGetGoesWithoutAVersion)
{
    for (const char* line : {"HEAD /a", "POST /a", "get /a", "BREW /a"}) {
        FakeContext context;
        Request request(context);
        EXPECT_FALSE(request.ParseRequestLine(line)) << line;
    }
}

TEST(HeaderLines, BodyLimitComparesUnsigned)
{
    struct {
        int32_t length;
        RequestState state;
    } cases[] = {
        {0, RequestState::NoBody},    {1, RequestState::BodyPending}, {100, RequestState::BodyPending},
        {101, RequestState::Refused}, {-1, RequestState::Refused},
    };
    for (const auto& c : cases) {
        FakeContext context;
        Request request(context);
        request.contentLength = c.length;
        request.EndHeaderBlock(100);
        EXPECT_EQ(request.state, c.state) << c.length;
    }
}

TEST(BasicCredentials, DecidedByThePasswordCheck)
{
    struct {
        const char* what;
        const char* header;
        bool authenticated;
        bool wrongPassword;
        const char* user;
    } cases[] = {
        {"accepted", "Authorization: Basic YWxpY2U6c2VjcmV0", true, false, "alice"},  // alice:secret
        {"scheme in any case", "Authorization: bAsIc YWxpY2U6c2VjcmV0", true, false, "alice"},
        {"wrong password", "Authorization: Basic YWxpY2U6b3RoZXI=", false, true, "alice"},  // alice:other
        {"unknown user", "Authorization: Basic Ym9iOng=", false, false, "bob"},             // bob:x
        {"no colon", "Authorization: Basic YWxpY2U=", false, false, ""},                    // alice
        {"not base64", "Authorization: Basic ***", false, false, ""},
        {"other scheme", "Authorization: Bearer YWxpY2U6c2VjcmV0", false, false, ""},
    };
    for (const auto& c : cases) {
        FakeContext context;
        context.users["alice"] = "secret";
        Request request(context);
        ASSERT_EQ(request.ParseHeaderLine(c.header), 0) << c.what;
        // Parsing only takes the credentials; their check comes later.
        EXPECT_FALSE(request.authenticated) << c.what;
        if (request.credentialsGiven)
            request.ApplyCredentialCheck(context.Verdict(request.user, request.password));
        EXPECT_EQ(request.authenticated, c.authenticated) << c.what;
        EXPECT_EQ(request.wrongPassword, c.wrongPassword) << c.what;
        EXPECT_EQ(request.user, c.user) << c.what;
    }
    // The stored value is what follows the scheme word.
    FakeContext context;
    Request request(context);
    request.ParseHeaderLine("Authorization: Basic YWxpY2U6c2VjcmV0");
    EXPECT_EQ(request.HeaderValue("authorization"), "YWxpY2U6c2VjcmV0");
}

// The peer's address reads as inet_ntop gives it, for every value of every
// byte (one, two and three digits, zeros between), whether the socket gave
// it as IPv4 or as IPv4-mapped IPv6 (a dual-stack listener).
TEST(Peer, AddressIsDottedAsInetNtopDoesIt)
{
    FakeContext context;
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (int position = 0; position < 4; ++position) {
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(8080);
            unsigned char bytes[4] = {10, 0, 200, 7};
            bytes[position] = static_cast<unsigned char>(byte);
            std::memcpy(&peer.sin_addr.s_addr, bytes, sizeof bytes);
            char expected[INET_ADDRSTRLEN];
            ::inet_ntop(AF_INET, &peer.sin_addr, expected, sizeof expected);
            sockaddr_in6 mapped{};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_port = peer.sin_port;
            mapped.sin6_addr.s6_addr[10] = mapped.sin6_addr.s6_addr[11] = 0xFF;
            std::memcpy(&mapped.sin6_addr.s6_addr[12], bytes, sizeof bytes);

            for (auto [address, length] : {std::pair{reinterpret_cast<sockaddr*>(&peer), socklen_t(sizeof peer)},
                                           std::pair{reinterpret_cast<sockaddr*>(&mapped), socklen_t(sizeof mapped)}}) {
                Request request(context);
                request.CapturePeer(*FromSocketAddress(address, length), false);
                ASSERT_EQ(std::string(request.remoteAddress), expected);
                EXPECT_EQ(std::string(request.remoteHost), expected);
                EXPECT_EQ(request.remotePort, 8080);
            }
        }
    }
}

// An IPv6 peer reads in the compressed form.
TEST(Peer, Ipv6AddressIsCompressed)
{
    FakeContext context;
    Request request(context);
    request.CapturePeer({*IpAddress::Parse("2001:DB8:0:0:0:0:0:17"), 4711}, false);
    EXPECT_EQ(request.remoteAddress, "2001:db8::17");
    EXPECT_EQ(request.remotePort, 4711);
}

// From a trusted proxy, the client its header names is the request's
// client, port unknown; from anyone else the headers change nothing. Lines
// of the header that come one after another make one list.
TEST(Peer, ATrustedProxyNamesTheClient)
{
    const TrustedProxies xForwardedFor{{*IpPrefix::Parse("127.0.0.1"), *IpPrefix::Parse("2001:db8:aa::/48")},
                                       ForwardedHeader::XForwardedFor};
    TrustedProxies forwarded = xForwardedFor;
    forwarded.header = ForwardedHeader::Forwarded;
    struct Case {
        int line;
        const TrustedProxies* proxies;
        const char* peer;
        std::vector<const char*> headerLines;
        const char* client;  // nullptr: the peer, port and all
    } cases[] = {
        {__LINE__, &xForwardedFor, "127.0.0.1", {"X-Forwarded-For: 203.0.113.7"}, "203.0.113.7"},
        {__LINE__, &xForwardedFor, "2001:db8:aa:1::9", {"X-Forwarded-For: 2001:DB8::17"}, "2001:db8::17"},
        {__LINE__, &xForwardedFor, "127.0.0.2", {"X-Forwarded-For: 203.0.113.7"}, nullptr},
        {__LINE__, &xForwardedFor, "127.0.0.1", {}, nullptr},
        {__LINE__, &xForwardedFor, "127.0.0.1", {"Forwarded: for=203.0.113.7"}, nullptr},
        {__LINE__,
         &xForwardedFor,
         "127.0.0.1",
         {"X-Forwarded-For: 198.51.100.1", "X-Forwarded-For: 203.0.113.7, 127.0.0.1"},
         "203.0.113.7"},
        {__LINE__,
         &xForwardedFor,
         "127.0.0.1",
         {"X-Forwarded-For: 203.0.113.7", "X-Forwarded-For: 127.0.0.1"},
         "203.0.113.7"},
        {__LINE__, &forwarded, "127.0.0.1", {"Forwarded: for=\"[2001:db8::17]:4711\""}, "2001:db8::17"},
        {__LINE__, &forwarded, "127.0.0.1", {"X-Forwarded-For: 203.0.113.7"}, nullptr},
        {__LINE__, &forwarded, "::ffff:127.0.0.1", {"Forwarded: for=198.51.100.2;proto=http"}, "198.51.100.2"},
    };
    for (const Case& c : cases) {
        FakeContext context;
        Request request(context);
        request.CapturePeer({*IpAddress::Parse(c.peer), 5000}, false);
        const std::string peer = request.remoteAddress;
        for (const char* line : c.headerLines)
            ASSERT_EQ(request.ParseHeaderLine(line), 0) << c.line;
        request.TakeForwardedClient(*c.proxies, false);
        EXPECT_EQ(request.remoteAddress, c.client ? c.client : peer) << c.line;
        EXPECT_EQ(request.remoteHost, request.remoteAddress) << c.line;
        EXPECT_EQ(request.remotePort, c.client ? 0 : 5000) << c.line;
    }
}

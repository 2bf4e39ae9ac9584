// One HTTP request: the request line and header lines as received, Basic
// credentials, the peer, and what resolution and the responders decide.
// Shared between its connection and the server's request queue; it outlives
// the connection so that the access log and hit records can read it.
#pragma once

#include "server/engine/forwarded_client.h"
#include "server/engine/site_records.h"
#include "support/ip_address.h"
#include "support/text.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

class ServerContext;

enum class MethodCode : int { Other = 0, Get = 1, Post = 2, Put = 3, Head = 4 };

enum class RequestState {
    RequestLine,  // nothing parsed yet
    HeaderLines,  // reading header lines
    BodyPending,  // header block complete, a body is announced
    BodyFeeding,  // the body is being received for a program
    BodyDone,     // the whole body has been received
    NoBody,       // header block complete, no body
    Refused,      // the announced body is too big; further input is ignored
    BodyChunked,  // a chunked body follows (decoded as it is received)
};

class Request {
public:
    explicit Request(ServerContext& document);

    // False for a line without a blank, and for a line without a version
    // whose method is not GET (the only method HTTP/0.9 knows).
    bool ParseRequestLine(std::string_view line);
    // 0 when the line was taken (a line without ":" is dropped), else the
    // status to answer (RFC 9110, 5.1 and 5.5; RFC 9112, 6.3): 400 for a
    // name that is not a token (white space before the colon included), a
    // NUL or CR in the value or in decoded credentials, a second
    // "authorization" line, or a second "content-length" with another value.
    int ParseHeaderLine(std::string_view line);
    // The header block has ended: applies the body limit and picks the
    // state. 0, or the status to answer: 400 for both a length and a
    // transfer coding, 501 for a transfer coding other than "chunked".
    int EndHeaderBlock(uint32_t maxPostBytes);
    // A chunked body has been decoded whole: it is passed on as a body of
    // that length, with "content-length" telling programs its size.
    void TakeDecodedBodyLength(size_t bodyBytes);
    // The password database's verdict on the credentials the request gave.
    void ApplyCredentialCheck(CredentialCheck result);
    // Records the peer of the connection, looking its name up when asked to.
    void CapturePeer(const Endpoint& peer, bool hostnameLookups);
    // From a trusted proxy, the client its header names is the one the
    // request is known by: its address and host (its port is unknown, 0).
    void TakeForwardedClient(const TrustedProxies& proxies, bool hostnameLookups);

    // The stored value for a header name (any case), or an empty text.
    std::string_view HeaderValue(std::string_view name) const;

    bool isHead() const { return methodCode == MethodCode::Head; }
    // The header block is complete and a body follows it, unread as yet.
    bool BodyFollows() const { return state == RequestState::BodyPending || state == RequestState::BodyChunked; }

    ServerContext& document;
    MethodCode methodCode = MethodCode::Other;
    uint32_t fileAttributes = 0xFFFFFFFF;
    RequestState state = RequestState::RequestLine;
    bool simpleRequest = false;
    bool overTls = false;  // came in on an HTTPS port
    bool listingGranted = false;
    bool runThroughPhp = false;
    FolderRecord folder;
    ExecutableRecord executable;
    std::string methodText;
    std::string filePath;
    IpAddress peerAddress;      // the connection's own peer
    std::string serverAddress;  // where the connection reached the server
    std::string remoteAddress;
    std::string remoteHost;
    int remotePort = 0;
    std::string path;
    std::string rawTarget;  // as the request line gave it, query included
    std::string version;
    std::map<std::string, std::string, std::less<>> headers;
    int32_t contentLength = 0;
    std::string query;
    std::string rawQuery;
    std::string host;
    std::string referer;
    std::string userAgent;
    int status = 0;
    // Nothing more is sent for it: the connection went on to its next
    // request, or ended.
    bool connectionGone = false;
    uint32_t startTick = 0;
    int32_t bodyBytesPassed = 0;  // of the body, handed to its program
    uint64_t bytesSent = 0;
    time_t requestTime = 0;
    std::string user;
    std::string password;
    bool credentialsGiven = false;  // user and password await their check
    bool lengthGiven = false;       // a "content-length", or a decoded chunked body
    bool authenticated = false;
    bool wrongPassword = false;

private:
    int TakeBasicCredentials(std::string_view encoded);
    int TakeContentLength(std::string_view value);
};

// Content-Length as a signed 32-bit count: an optional sign and the leading
// digits. Values beyond 32 bits saturate, so they are refused as too big
// instead of wrapping into a small length.
int32_t ParseContentLength(std::string_view value);

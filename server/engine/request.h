// One HTTP request: the request line and header lines as received, Basic
// credentials, the peer, and what resolution and the responders decide.
// Shared between its connection and the server's request queue; it outlives
// the connection so that the access log and hit records can read it.
#pragma once

#include "server/engine/site_records.h"
#include "support/kx_psz.h"

#include <netinet/in.h>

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
    BodyFeeding,  // body bytes are being passed to a program
    BodyDone,     // the whole announced body has been passed
    NoBody,       // header block complete, no body
    Refused,      // the announced body is too big; further input is ignored
};

class CRequest {
public:
    explicit CRequest(ServerContext& document);

    bool ParseRequestLine(std::string_view line);
    // True when the line held a ":" (and was stored).
    bool ParseHeaderLine(std::string_view line);
    // The header block has ended: applies the body limit and picks the state.
    void EndHeaderBlock(uint32_t maxPostBytes);
    // Records the peer of the connection, looking its name up when asked to.
    void CapturePeer(const sockaddr_in& peer, bool hostnameLookups);

    // The stored value for a header name (any case), or an empty text.
    std::string_view HeaderValue(std::string_view name) const;

    bool isHead() const { return methodCode == MethodCode::Head; }

    ServerContext& document;
    MethodCode methodCode = MethodCode::Other;
    uint32_t fileAttributes = 0xFFFFFFFF;
    RequestState state = RequestState::RequestLine;
    bool simpleRequest = false;
    bool listingGranted = false;
    bool runThroughPhp = false;
    FolderRecord folder;
    ExecutableRecord executable;
    KX_PSZ methodText;
    KX_PSZ filePath;
    KX_PSZ remoteAddress;
    KX_PSZ remoteHost;
    int remotePort = 0;
    KX_PSZ path;
    KX_PSZ version;
    std::map<std::string, std::string, std::less<>> headers;
    int32_t contentLength = 0;
    KX_PSZ query;
    KX_PSZ rawQuery;
    KX_PSZ host;
    KX_PSZ referer;
    KX_PSZ userAgent;
    int status = 0;
    bool connectionGone = false;
    uint32_t startTick = 0;
    int32_t bodyBytesPassed = 0;
    uint64_t bytesSent = 0;
    time_t requestTime = 0;
    KX_PSZ user;
    KX_PSZ password;
    bool authenticated = false;
    bool wrongPassword = false;

private:
    void CheckBasicCredentials(std::string_view encoded);
};

// Content-Length as a signed 32-bit count: an optional sign and the leading
// digits. Values beyond 32 bits saturate, so they are refused as too big
// instead of wrapping into a small length.
int32_t ParseContentLength(std::string_view value);

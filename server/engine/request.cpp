/*
 * Parses one request's line and header lines into the Request's fields, checks the header block as
 * a whole once it ends, and records the peer and any client named by a trusted proxy. The
 * connection calls ParseRequestLine, then ParseHeaderLine for each line, then EndHeaderBlock,
 * whose resulting state tells whether and how a body follows. TakeDecodedBodyLength comes after a
 * chunked body has been decoded. Header names are stored lowercased, so HeaderValue lowers the
 * name it is given.
 */
#include "server/engine/request.h"

#include "server/engine/host_names.h"
#include "server/engine/server_context.h"
#include "support/base64.h"
#include "support/event_loop.h"
#include "support/url.h"

#include <climits>

// startTick keeps only the low 32 bits of the loop's millisecond clock.
Request::Request(ServerContext& doc)
    : document(doc), startTick(static_cast<uint32_t>(EventLoop::NowMs())), requestTime(std::time(nullptr))
{
}

bool Request::ParseRequestLine(std::string_view line)
{
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;

    methodText = line.substr(0, blank);
    static constexpr std::pair<std::string_view, MethodCode> kMethods[] = {
        {"GET", MethodCode::Get}, {"POST", MethodCode::Post}, {"PUT", MethodCode::Put}, {"HEAD", MethodCode::Head}};
    // An unknown method keeps MethodCode::Other, and its text stays in methodText.
    for (const auto& [name, code] : kMethods)
        if (methodText == name)
            methodCode = code;
    // The state moves on whether or not the line is accepted below.
    state = RequestState::HeaderLines;

    std::string_view rest = line.substr(blank + 1);
    // Extra blanks between the method and the target are skipped.
    size_t begin = rest.find_first_not_of(kBlanks);
    rest = begin == std::string_view::npos ? std::string_view() : rest.substr(begin);

    std::string_view target;
    size_t targetEnd = rest.find(' ');
    if (targetEnd != std::string_view::npos) {
        target = rest.substr(0, targetEnd);
        version = TrimView(rest.substr(targetEnd + 1));
    } else {
        // No second blank means there is no version, so this is an HTTP/0.9 request.
        target = TrimView(rest);
        simpleRequest = true;
    }

    rawTarget = target;
    // The target is split at the first "?" before decoding, so an encoded "%3F" stays in the path.
    // Example: "/a%20b?x=1" gives rawQuery "x=1", query "x=1" and path "/a b".
    size_t question = target.find('?');
    if (question != std::string_view::npos) {
        rawQuery = target.substr(question + 1);
        query = UrlDecode(rawQuery);
        target = target.substr(0, question);
    }
    path = UrlDecode(target);
    // When the path is all blanks, npos + 1 wraps to 0 and the whole path is erased.
    path.erase(path.find_last_not_of(kBlanks) + 1);
    // Without a version the answer would be the body alone, which a HEAD
    // (or any other method) cannot have.
    return !simpleRequest || methodCode == MethodCode::Get;
}

namespace {

// RFC 9110, 5.6.2: "!#$%&'*+-.^_`|~", digits and letters.
bool IsTokenChar(unsigned char c)
{
    static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && kSymbols.find(static_cast<char>(c)) != std::string_view::npos);
}

bool IsToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsTokenChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A NUL or CR inside a field could end or split it on its way to a program.
bool HoldsLineBreakers(std::string_view text)
{
    return text.find('\0') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

}  // namespace

int Request::ParseHeaderLine(std::string_view line)
{
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return 0;
    if (!IsToken(line.substr(0, colon)))
        return 400;

    // Names are kept lowercased, so later lookups and the checks below ignore the client's case.
    std::string name = AsciiLowered(line.substr(0, colon));
    std::string_view value = TrimView(line.substr(colon + 1));
    if (HoldsLineBreakers(value))
        return 400;

    // These fields are also stored in headers below, where the last line wins.
    if (name == "host") {
        host = value;
    } else if (name == "referer") {
        referer = value;
    } else if (name == "user-agent") {
        userAgent = value;
    } else if (name == "content-length") {
        // The value is stored below after this check, so a repeated equal length is accepted and
        // the map holds that value.
        if (int refusal = TakeContentLength(value))
            return refusal;
    } else if (name == "authorization") {
        // Each line would cost a password check: one is all a client needs.
        if (headers.contains(name))
            return 400;
        size_t blank = value.find(' ');
        std::string_view scheme = value.substr(0, blank);
        // From here value holds only what follows the scheme, and that is what is stored under
        // "authorization".
        value = blank == std::string_view::npos ? std::string_view() : value.substr(blank + 1);
        // Other schemes are stored but yield no credentials.
        if (EqualsIgnoreCase(scheme, "basic"))
            if (int refusal = TakeBasicCredentials(value))
                return refusal;
    } else if (name == "transfer-encoding" || name == "connection" || name == "x-forwarded-for" ||
               name == "forwarded") {
        // RFC 9110, 5.3: the lines are one list. Keeping only the last would
        // read "gzip" then "chunked" as plain "chunked", which a proxy in
        // front may well decode otherwise, lose a "close" said first, or
        // the hops of an earlier forwarding line.
        if (auto earlier = headers.find(name); earlier != headers.end()) {
            // Example: "Connection: keep-alive" followed by "Connection: close" is stored as
            // "keep-alive, close".
            earlier->second.append(", ").append(value);
            return 0;
        }
    }
    // Any other repeated name keeps only its last value.
    headers.insert_or_assign(std::move(name), std::string(value));
    return 0;
}

// Two lengths that differ leave the body's end open to each reader's choice.
int Request::TakeContentLength(std::string_view value)
{
    auto earlier = headers.find("content-length");
    // The values are compared as text after trimming, so "10" and "010" count as different.
    if (earlier != headers.end() && earlier->second != value)
        return 400;
    // A value without digits still sets lengthGiven, with a length of 0.
    contentLength = ParseContentLength(value);
    lengthGiven = true;
    return 0;
}

// The check itself comes once the header block is complete.
int Request::TakeBasicCredentials(std::string_view encoded)
{
    std::string decoded;
    // Text that is not Base64, or that has no colon once decoded, is no error: the request simply
    // carries no credentials.
    if (!Base64Decode(encoded, decoded))
        return 0;
    if (HoldsLineBreakers(decoded))
        return 400;
    size_t colon = decoded.find(':');
    if (colon == std::string::npos)
        return 0;
    // Split at the first colon, so a password may hold colons: "user:pa:ss" gives "user" and
    // "pa:ss".
    user = std::string_view(decoded).substr(0, colon);
    password = std::string_view(decoded).substr(colon + 1);
    credentialsGiven = true;
    return 0;
}

void Request::ApplyCredentialCheck(CredentialCheck result)
{
    switch (result) {
    case CredentialCheck::Accepted:
        authenticated = true;
        break;
    case CredentialCheck::WrongPassword:
        wrongPassword = true;
        break;
    // These leave authenticated and wrongPassword both false.
    case CredentialCheck::Expired:
    case CredentialCheck::NoEntry:
        break;
    }
}

// Example: a length of -1 compares as 4294967295 and is refused, and a length of 0 leads to
// NoBody.
int Request::EndHeaderBlock(uint32_t maxPostBytes)
{
    auto coding = headers.find("transfer-encoding");
    if (coding != headers.end()) {
        // RFC 9112, 6.1 and 6.3: a length beside a coding is a smuggling attempt.
        if (lengthGiven)
            return 400;
        // The joined value must be exactly "chunked", so "gzip, chunked" is answered with 501.
        if (!EqualsIgnoreCase(coding->second, "chunked"))
            return 501;
        // maxPostBytes is not checked on this path.
        state = RequestState::BodyChunked;
        return 0;
    }
    // Compared unsigned, so a negative length counts as too big.
    if (static_cast<uint32_t>(contentLength) > maxPostBytes)
        state = RequestState::Refused;
    else
        state = contentLength > 0 ? RequestState::BodyPending : RequestState::NoBody;
    return 0;
}

void Request::TakeDecodedBodyLength(size_t bodyBytes)
{
    contentLength = static_cast<int32_t>(bodyBytes);
    lengthGiven = true;
    // The coding is dropped and a length is put in its place, so anything that reads the headers
    // afterwards sees a plain body of known size.
    headers.erase("transfer-encoding");
    headers.insert_or_assign("content-length", std::to_string(bodyBytes));
    state = bodyBytes > 0 ? RequestState::BodyPending : RequestState::NoBody;
}

void Request::CapturePeer(const Endpoint& peer, bool hostnameLookups)
{
    peerAddress = peer.address;
    remoteAddress = peer.address.ToString();
    remotePort = peer.port;
    // Without lookups, the host is the address text.
    remoteHost = hostnameLookups ? HostNameOf(peer.address, remoteAddress) : remoteAddress;
}

void Request::TakeForwardedClient(const TrustedProxies& proxies, bool hostnameLookups)
{
    // With no trusted prefixes, no forwarding header is believed.
    if (proxies.prefixes.empty())
        return;
    // Repeated header lines were joined into one list as they arrived, so this single value
    // carries every hop.
    const std::string_view value = HeaderValue(proxies.header == ForwardedHeader::Forwarded ? "forwarded"
                                                                                            : "x-forwarded-for");
    const IpAddress client = ForwardedClient(peerAddress, proxies.prefixes, proxies.header, std::span(&value, 1));
    // When the header names no other client, the peer's port is kept.
    if (client == peerAddress)
        return;
    remoteAddress = client.ToString();
    remotePort = 0;
    remoteHost = hostnameLookups ? HostNameOf(client, remoteAddress) : remoteAddress;
}

std::string_view Request::HeaderValue(std::string_view name) const
{
    auto found = headers.find(AsciiLowered(name));
    return found == headers.end() ? std::string_view() : std::string_view(found->second);
}

int32_t ParseContentLength(std::string_view value)
{
    // Example: " +007" gives 7, "12abc" gives 12 and an empty text gives 0; "3000000000" passes
    // INT32_MAX at its last digit and gives INT32_MAX.
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    int64_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (value[i] - '0');
        if (magnitude > INT32_MAX)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

#include "server/engine/request.h"

#include "server/engine/host_names.h"
#include "server/engine/server_context.h"
#include "support/base64.h"
#include "support/event_loop.h"
#include "support/url.h"

#include <arpa/inet.h>

#include <climits>

CRequest::CRequest(ServerContext& doc)
    : document(doc),
      startTick(static_cast<uint32_t>(EventLoop::NowMs())),
      requestTime(std::time(nullptr))
{
}

bool CRequest::ParseRequestLine(std::string_view line)
{
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;

    methodText = line.substr(0, blank);
    static constexpr std::pair<std::string_view, MethodCode> kMethods[] = {
        {"GET", MethodCode::Get}, {"POST", MethodCode::Post},
        {"PUT", MethodCode::Put}, {"HEAD", MethodCode::Head}};
    for (const auto& [name, code] : kMethods)
        if (methodText == name)
            methodCode = code;
    state = RequestState::HeaderLines;

    std::string_view rest = line.substr(blank + 1);
    size_t begin = rest.find_first_not_of(kBlanks);
    rest = begin == std::string_view::npos ? std::string_view() : rest.substr(begin);

    std::string_view target;
    size_t targetEnd = rest.find(' ');
    if (targetEnd != std::string_view::npos) {
        target = rest.substr(0, targetEnd);
        version = TrimView(rest.substr(targetEnd + 1));
    } else {
        target = TrimView(rest);
        simpleRequest = true;
    }

    size_t question = target.find('?');
    if (question != std::string_view::npos) {
        rawQuery = target.substr(question + 1);
        query = url_decode(rawQuery);
        target = target.substr(0, question);
    }
    path = url_decode(target);
    path.trimback();
    return true;
}

bool CRequest::ParseHeaderLine(std::string_view line)
{
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;

    KX_PSZ name(line.substr(0, colon));
    name.tolower();
    std::string_view value = TrimView(line.substr(colon + 1));

    if (name == "host") {
        host = value;
    } else if (name == "referer") {
        referer = value;
    } else if (name == "user-agent") {
        userAgent = value;
    } else if (name == "content-length") {
        contentLength = ParseContentLength(value);
    } else if (name == "authorization") {
        size_t blank = value.find(' ');
        std::string_view scheme = value.substr(0, blank);
        value = blank == std::string_view::npos ? std::string_view() : value.substr(blank + 1);
        if (EqualsIgnoreCase(scheme, "basic"))
            CheckBasicCredentials(value);
    }
    headers.insert_or_assign(std::move(name), std::string(value));
    return true;
}

void CRequest::CheckBasicCredentials(std::string_view encoded)
{
    std::string decoded;
    if (!Base64Decode(encoded, decoded))
        return;
    std::string_view text(decoded.c_str());  // up to the first zero byte
    size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return;
    user = text.substr(0, colon);
    password = text.substr(colon + 1);
    switch (document.CheckCredentials(user, password)) {
    case CredentialCheck::Accepted:
        authenticated = true;
        break;
    case CredentialCheck::WrongPassword:
        wrongPassword = true;
        break;
    case CredentialCheck::Expired:
    case CredentialCheck::NoEntry:
        break;
    }
}

void CRequest::EndHeaderBlock(uint32_t maxPostBytes)
{
    // Compared unsigned, so a negative length counts as too big.
    if (static_cast<uint32_t>(contentLength) > maxPostBytes)
        state = RequestState::Refused;
    else
        state = contentLength > 0 ? RequestState::BodyPending : RequestState::NoBody;
}

void CRequest::CapturePeer(const sockaddr_in& peer, bool hostnameLookups)
{
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    remoteAddress = text;
    remotePort = ntohs(peer.sin_port);
    remoteHost = hostnameLookups ? HostNameOf(peer.sin_addr, remoteAddress) : remoteAddress;
}

std::string_view CRequest::HeaderValue(std::string_view name) const
{
    KX_PSZ key(name);
    key.tolower();
    auto found = headers.find(key);
    return found == headers.end() ? std::string_view() : std::string_view(found->second);
}

int32_t ParseContentLength(std::string_view value)
{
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

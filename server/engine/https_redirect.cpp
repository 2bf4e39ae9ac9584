/*
 * Decides whether a plain-HTTP request gets a 301 to HTTPS instead of its answer, and where it is
 * sent. AnswerWithHttpsRedirect gathers the request's facts into an HttpsRedirectCase, lets
 * MustRedirectToHttps decide, and writes the head itself, with the Location built by
 * HttpsLocation.
 */
#include "server/engine/https_redirect.h"

#include "server/engine/answer.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "support/ip_address.h"
#include "support/url.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t kHttpsPort = 443;

// "name", "name:port", "1.2.3.4:port", "[v6]:port": the host without the port.
std::string_view HostWithoutPort(std::string_view host)
{
    // A bracketed IPv6 literal keeps its brackets and loses only what follows ']'; without a
    // closing bracket the result is empty, which IsPlainHost then refuses.
    if (host.starts_with('[')) {
        size_t end = host.find(']');
        return end == std::string_view::npos ? std::string_view() : host.substr(0, end + 1);
    }
    return host.substr(0, host.find(':'));
}

// Letters, digits, dots and hyphens, or an IPv6 literal in brackets: nothing
// that could end the header line or turn the location into another URL.
bool IsPlainHost(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.starts_with('[')) {
        std::string_view inside = host.substr(1, host.size() - 2);
        return host.ends_with(']') && !inside.empty() && std::all_of(inside.begin(), inside.end(), [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
               });
    }
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; });
}

}  // namespace

bool MustRedirectToHttps(const HttpsRedirectCase& request)
{
    // TLS, HTTPS turned off and a loopback client each rule out a redirect before the owner's
    // setting or a protected target is weighed.
    if (request.overTls || request.httpsPort == 0 || request.fromLoopback)
        return false;
    return request.redirectEverything || request.asksForProtected;
}

std::string HttpsLocation(std::string_view hostHeader, std::string_view siteHost, uint32_t httpsPort,
                          std::string_view target)
{
    std::string_view host = HostWithoutPort(hostHeader);
    // A Host header with any other character, or an empty one, gives way to the site's own
    // address.
    if (!IsPlainHost(host))
        host = HostWithoutPort(siteHost);
    std::string location = "https://" + std::string(host);
    if (httpsPort != kHttpsPort)
        location += ":" + std::to_string(httpsPort);
    // A target not in origin form, such as "*" or an absolute URL, becomes "/".
    location += target.starts_with('/') ? target : std::string_view("/");
    return location;
}

bool AnswerWithHttpsRedirect(Answer& answer, bool asksForProtected)
{
    Request& request = answer.request();
    ServerContext& document = answer.document();
    // Most requests are settled here, without reading the client's address.
    if (request.overTls || document.HttpsPort() == 0 || !(asksForProtected || document.RedirectToHttps()))
        return false;
    // An address that does not parse counts as not loopback, so that request is redirected.
    std::optional<IpAddress> peer = IpAddress::Parse(request.remoteAddress);
    const HttpsRedirectCase seen{request.overTls, document.HttpsPort(), peer && peer->Scope() == AddressScope::Loopback,
                                 document.RedirectToHttps(), asksForProtected};
    if (!MustRedirectToHttps(seen))
        return false;
    answer.WriteStatusLine(301);
    answer.WriteHeader("Location", HttpsLocation(request.host, document.SiteAddress(), seen.httpsPort,
                                                 EncodeControlBytes(request.rawTarget)));
    answer.WriteContentLength(0);
    answer.EndHead();
    answer.HandOver();
    return true;
}

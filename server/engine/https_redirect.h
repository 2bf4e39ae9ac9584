// When a plain-HTTP request is sent to HTTPS instead of answered, and where
// to. Passwords and protected files must not cross the network in the
// clear once the owner serves HTTPS; requests from the machine itself stay
// plain, for the local user and for tools that know no certificate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Answer;

struct HttpsRedirectCase {
    bool overTls = false;
    uint32_t httpsPort = 0;  // 0 while HTTPS does not serve
    bool fromLoopback = false;
    bool redirectEverything = false;  // the owner asked for every request to go
    bool asksForProtected = false;    // a password would be asked for or checked
};

bool MustRedirectToHttps(const HttpsRedirectCase& request);

// "https://host[:port]" and the target as the request gave it. The host is
// the one the client named (its port dropped) when it is a host name or an
// address, else `siteHost`.
std::string HttpsLocation(std::string_view hostHeader, std::string_view siteHost, uint32_t httpsPort,
                          std::string_view target);

// Answers the request with a redirect to the same target on HTTPS when it
// must go there; `asksForProtected` as above. False when it may be answered
// as it came.
bool AnswerWithHttpsRedirect(Answer& answer, bool asksForProtected);

/*
 * Tests when a plain-HTTP request must be sent to HTTPS and the Location URL built for it, each as
 * a table of rows that is checked one row at a time.
 */
#include "server/engine/https_redirect.h"

#include <gtest/gtest.h>

// A plain request is redirected only when an HTTPS port is set and the request does not come from
// loopback, and then only if it asks for a protected page or everything is redirected. The last
// three rows each turn off one of these conditions.
TEST(HttpsRedirect, OnlyPlainRequestsFromElsewhereGoWhileHttpsServes)
{
    struct Case {
        int line;
        HttpsRedirectCase request;
        bool redirected;
    } cases[] = {
        // overTls, httpsPort, fromLoopback, redirectEverything, asksForProtected
        {__LINE__, {false, 8443, false, false, true}, true},
        {__LINE__, {false, 8443, false, true, false}, true},
        {__LINE__, {false, 8443, false, false, false}, false},
        {__LINE__, {true, 8443, false, true, true}, false},  // there already
        {__LINE__, {false, 0, false, true, true}, false},    // no HTTPS to go to
        {__LINE__, {false, 8443, true, true, true}, false},  // the machine itself
    };
    // The row's source position is streamed with a failure, so the failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(MustRedirectToHttps(c.request), c.redirected) << c.line;
}

// The client's host name is kept but given the HTTPS port, which is left out when it is 443; an
// IPv6 literal keeps its brackets. An empty host, or one with a slash, @ or space, falls back to
// the site's own host.
TEST(HttpsRedirect, LocationKeepsTheHostTheClientNamedAndTheTarget)
{
    struct Case {
        int line;
        const char* host;
        uint32_t port;
        const char* target;
        const char* location;
    } cases[] = {
        {__LINE__, "example.org", 443, "/a/b?c=d", "https://example.org/a/b?c=d"},
        {__LINE__, "example.org:8080", 8443, "/", "https://example.org:8443/"},
        {__LINE__, "192.0.2.7:80", 8443, "/x", "https://192.0.2.7:8443/x"},
        {__LINE__, "[2001:db8::1]:8080", 443, "/x", "https://[2001:db8::1]/x"},
        // Nothing usable named: the site's own host.
        {__LINE__, "", 8443, "/x", "https://site.example:8443/x"},
        {__LINE__, "evil.example/@x", 8443, "/x", "https://site.example:8443/x"},
        {__LINE__, "a b", 8443, "/x", "https://site.example:8443/x"},
        // A target that is not a path does not make another URL.
        {__LINE__, "example.org", 443, "@evil.example/", "https://example.org/"},
    };
    // The second argument is the site's own host with its plain port; the fallback rows show that
    // port replaced by the HTTPS port.
    for (const Case& c : cases)
        EXPECT_EQ(HttpsLocation(c.host, "site.example:8080", c.port, c.target), c.location) << c.line;
}

// Host headers and URL authorities: bracketed IPv6 addresses, zones and
// ports, read and written.
#include "support/authority.h"

#include <gtest/gtest.h>

// Cases with valid false must give no value at all, so host, zone and port are checked only for
// accepted texts.
TEST(Authority, HostHeadersAndAuthoritiesAreSplit)
{
    struct Case {
        std::string_view text;
        bool valid;
        std::string_view host;
        std::string_view zone;
        // An empty optional means no port, which is also what an empty port after the colon gives,
        // as in "example.com:" or "[::1]:".
        std::optional<uint16_t> port;
    } const cases[] = {
        {"example.com", true, "example.com", "", {}},
        {"example.com:8080", true, "example.com", "", 8080},
        {"Example.COM:80", true, "Example.COM", "", 80},
        {"example.com:", true, "example.com", "", {}},  // an empty port is no port
        {"192.0.2.1:8080", true, "192.0.2.1", "", 8080},
        {"192.0.2.1", true, "192.0.2.1", "", {}},
        {"[::1]:8080", true, "::1", "", 8080},
        {"[::1]", true, "::1", "", {}},
        {"[::1]:", true, "::1", "", {}},
        {"[2001:DB8::5]:65535", true, "2001:DB8::5", "", 65535},
        {"[::ffff:192.0.2.1]:80", true, "::ffff:192.0.2.1", "", 80},
        {"[fe80::1%25eth0]:80", true, "fe80::1", "eth0", 80},  // a URL's zone
        {"[fe80::1%eth0]", true, "fe80::1", "eth0", {}},       // as typed
        {"[fe80::1%25en-1.x_y~]", true, "fe80::1", "en-1.x_y~", {}},
        {"", true, "", "", {}},
        {"::1", false, "", "", {}},  // IPv6 only in brackets
        {"::1:8080", false, "", "", {}},
        {"[::1", false, "", "", {}},
        {"[::1]8080", false, "", "", {}},
        {"[::1]]", false, "", "", {}},
        {"[::1]:65536", false, "", "", {}},
        {"example.com:99999", false, "", "", {}},
        {"example.com:123456", false, "", "", {}},
        {"example.com:8o", false, "", "", {}},
        {"example.com:+80", false, "", "", {}},
        {"example.com: 80", false, "", "", {}},
        {"example.com:80:80", false, "", "", {}},
        {"[192.0.2.1]", false, "", "", {}},
        {"[example.com]", false, "", "", {}},
        {"[v1.fe80::a+en1]", false, "", "", {}},
        {"[]", false, "", "", {}},
        {"[fe80::1%]", false, "", "", {}},
        {"[fe80::1%25]", false, "", "", {}},
        {"[fe80::1%eth 0]", false, "", "", {}},
        {"[fe80::1%25eth0%]", false, "", "", {}},
        {"[fe80::1%25eth0]:x", false, "", "", {}},
        {"exa]mple.com", false, "", "", {}},
        {"exa[mple.com", false, "", "", {}},
    };
    for (const Case& c : cases) {
        // IPv6 is accepted only in brackets, with a zone only there, written "%25eth0" or typed
        // "%eth0" and returned without the percent; a port must be plain decimal digits up to
        // 65535, so "65536", "8o", "+80" and " 80" fail.
        std::optional<Authority> authority = SplitAuthority(c.text);
        // On a mismatch the input is shown in quotes, so the empty text shows up as "".
        ASSERT_EQ(authority.has_value(), c.valid) << '"' << c.text << '"';
        if (!authority)
            continue;
        // The host keeps its original case, as with "Example.COM" and "2001:DB8::5", and loses its
        // brackets.
        EXPECT_EQ(authority->host, c.host) << c.text;
        EXPECT_EQ(authority->zone, c.zone) << c.text;
        EXPECT_EQ(authority->port, c.port) << c.text;
    }
}

TEST(Authority, AddressesAreWrittenSoThatTheyReadBack)
{
    struct Case {
        std::string_view host;
        std::optional<uint16_t> port;
        std::string_view written;
    } const cases[] = {
        {"example.com", {}, "example.com"},   {"example.com", 8080, "example.com:8080"},
        {"192.0.2.1", 80, "192.0.2.1:80"},    {"::1", 8080, "[::1]:8080"},
        {"2001:db8::5", {}, "[2001:db8::5]"}, {"fe80::1%eth0", 80, "[fe80::1%25eth0]:80"},
    };
    for (const Case& c : cases) {
        // IPv6 hosts gain brackets and the zone's '%' is written as "%25", so "fe80::1%eth0" with
        // port 80 becomes "[fe80::1%25eth0]:80".
        std::string written = FormatAuthority(c.host, c.port);
        EXPECT_EQ(written, c.written) << c.host;
        std::optional<Authority> back = SplitAuthority(written);
        ASSERT_TRUE(back) << written;
        // The split returns host and zone apart; rejoining them with a bare '%' rebuilds the form
        // that was formatted, e.g. "fe80::1" and "eth0" back to "fe80::1%eth0".
        std::string host(back->host);
        if (!back->zone.empty())
            host += "%" + std::string(back->zone);
        EXPECT_EQ(host, c.host) << written;
        // A missing port must still be missing after the round trip.
        EXPECT_EQ(back->port, c.port) << written;
    }
}

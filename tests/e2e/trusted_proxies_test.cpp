// Behind a reverse proxy: from a trusted proxy, the client its header names
// is the one blocked, logged and told to programs; from anyone else the
// header changes nothing.
#include "tests/e2e/harness.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

using namespace e2e;
using testing_support::ReadText;
using testing_support::WaitFor;

namespace {

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

Response From(const char* source, uint16_t port, const std::string& request)
{
    ExchangeOptions options;
    options.sourceAddress = source;
    return Exchange(port, request, options);
}

}  // namespace

TEST(TrustedProxies, OnlyATrustedProxyNamesTheClient)
{
    Profile profile;
    profile.SetString("TrustedProxies", "127.0.0.1, 2001:db8::/32");
    profile.SetDword("EnableFileLogging", 1);
    profile.WriteFile("www/index.html", "home");
    profile.WriteFile("www/Scripts/show.cgi",
                      "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
                      "echo \"REMOTE_ADDR=$REMOTE_ADDR\"\n");
    std::filesystem::permissions(profile.www() + "/Scripts/show.cgi", std::filesystem::perms(0755));
    profile.WriteFile("data/WebServer/Executables.txt", "true show.cgi\r\n");
    profile.WriteFile("data/WebServer/Blocked Addresses.txt",
                      "198.51.100.9\tpest\t" + std::to_string(std::time(nullptr)) + "\t3600\r\n");
    Server server(profile);
    const uint16_t port = server.port();

    // Through the trusted proxy: the named client is blocked or served.
    EXPECT_EQ(From("127.0.0.1", port, Get("/index.html", "X-Forwarded-For: 198.51.100.9\r\n")).status, 403);
    Response shown = From("127.0.0.1", port, Get("/scripts/show.cgi", "X-Forwarded-For: 203.0.113.7\r\n"));
    EXPECT_EQ(shown.body, "REMOTE_ADDR=203.0.113.7\n");
    // Anyone else's header is ignored: the blocked client cannot hide
    // behind a made-up proxy, nor pass for someone else.
    EXPECT_EQ(From("127.0.0.2", port, Get("/index.html", "X-Forwarded-For: 198.51.100.9\r\n")).status, 200);
    shown = From("127.0.0.2", port, Get("/scripts/show.cgi", "X-Forwarded-For: 203.0.113.7\r\n"));
    EXPECT_TRUE(Contains(shown.body, "REMOTE_ADDR=127.0.0.2:")) << shown.body;

    auto log = [&] {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(profile.home() + "/log/WebServer"))
            text += ReadText(entry.path());
        return text;
    };
    ASSERT_TRUE(WaitFor([&] { return Contains(log(), "127.0.0.2"); }));
    EXPECT_TRUE(Contains(log(), "198.51.100.9 198.51.100.9 ")) << log();
    EXPECT_TRUE(Contains(log(), "203.0.113.7 203.0.113.7 ")) << log();
}

// A header choice or an entry that cannot be used is told with its line.
TEST(TrustedProxies, MistakesAreTold)
{
    Profile profile;
    profile.SetString("TrustedProxies", "127.0.0.1 proxy.example");
    profile.SetString("TrustedProxyHeader", "X-Real-IP");
    Server server(profile);
    const std::string err = server.Stderr();
    EXPECT_TRUE(Contains(err,
                         "\"TrustedProxies\" is \"127.0.0.1 proxy.example\": \"proxy.example\" is neither an IP "
                         "address nor a prefix"))
        << err;
    EXPECT_TRUE(Contains(err,
                         "\"TrustedProxyHeader\" is \"X-Real-IP\": neither \"X-Forwarded-For\" nor "
                         "\"Forwarded\""))
        << err;
}

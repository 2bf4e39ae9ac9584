// Plain HTTP from another machine while HTTPS serves: a protected folder is
// sent to HTTPS before any password is asked for, and with RedirectToHttps
// every request is; the machine itself stays on plain HTTP. Another machine
// is an address of a network namespace of the test's own
// (e2e.HttpsRedirectInNamespace, through run_in_network_namespace.sh).
#include "tests/e2e/harness.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace e2e;
using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace {

// Added to the loopback device in SetUp, so a request bound to it reaches the server from an
// address other than 127.0.0.1.
constexpr const char* kElsewhere = "192.0.2.5";

class HttpsRedirectInNamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The commands below change the network setup of whatever namespace the test runs in, so
        // without KX_PRIVATE_NETWORK the test is skipped rather than run; "replace" succeeds even
        // when an earlier test's SetUp has already added the address.
        if (!std::getenv("KX_PRIVATE_NETWORK"))
            GTEST_SKIP() << "needs a network namespace of its own (run_in_network_namespace.sh)";
        for (const char* command : {"ip link set lo up", "ip addr replace 192.0.2.5/32 dev lo"})
            ASSERT_EQ(std::system(command), 0) << command;
        profile.SetSubDword("StandardFolders", "Share", 1);
        profile.WriteFile("www/Share/private.txt", "private\n");
        profile.WriteFile("www/open.txt", "open\n");
    }

    // Binds the client end of the exchange to `source`, so the server sees that address as the
    // peer.
    Response From(const char* source, uint16_t port, const std::string& request)
    {
        ExchangeOptions options;
        options.sourceAddress = source;
        return Exchange(port, request, options);
    }
    std::string HttpsUrl(std::string_view path) const
    {
        return "https://127.0.0.1:" + std::to_string(httpsPort) + std::string(path);
    }

    Profile profile;
    uint16_t httpsPort = FreeLoopbackPort();
};

}  // namespace

TEST_F(HttpsRedirectInNamespace, ProtectedFolderGoesToHttpsBeforeAnyPasswordIsAsked)
{
    profile.SetDword("HttpsPort", httpsPort);
    Server server(profile);
    const std::string credentials = "Authorization: Basic YW5uOnMzY3JldA==\r\n";  // ann:s3cret
    struct Case {
        // Filled with __LINE__ so that a failure names its row.
        int line;
        const char* source;
        std::string request;
        int status;
        std::string location;
    } cases[] = {
        {__LINE__, kElsewhere, Get("/share/private.txt"), 301, HttpsUrl("/share/private.txt")},
        {__LINE__, kElsewhere, Get("/share/private.txt?a=b", credentials), 301, HttpsUrl("/share/private.txt?a=b")},
        {__LINE__, kElsewhere, Get("/share/"), 301, HttpsUrl("/share/")},
        {__LINE__, kElsewhere, Get("/open.txt"), 200, ""},
        {__LINE__, "127.0.0.1", Get("/share/private.txt"), 401, ""},
    };
    for (const Case& c : cases) {
        Response response = From(c.source, server.port(), c.request);
        EXPECT_EQ(response.status, c.status) << c.line << "\n" << response.raw;
        EXPECT_EQ(response.Header("Location"), c.location) << c.line;
        // A redirect must not also ask for a password; that is asked only once the client is on
        // HTTPS.
        if (c.status == 301)
            EXPECT_FALSE(response.HasHeader("WWW-Authenticate")) << c.line;
    }
}

TEST_F(HttpsRedirectInNamespace, RedirectToHttpsSendsEveryRequestFromElsewhereButNotFromThisMachine)
{
    profile.SetDword("HttpsPort", httpsPort);
    profile.SetDword("RedirectToHttps", 1);
    Server server(profile);
    Response elsewhere = From(kElsewhere, server.port(), Get("/open.txt"));
    EXPECT_EQ(elsewhere.status, 301) << elsewhere.raw;
    EXPECT_EQ(elsewhere.Header("Location"), HttpsUrl("/open.txt"));
    // The machine itself still gets the file over plain HTTP.
    EXPECT_EQ(From("127.0.0.1", server.port(), Get("/open.txt")).body, "open\n");
}

// Without HTTPS there is nowhere to send anyone: the folder asks as before.
TEST_F(HttpsRedirectInNamespace, WithoutHttpsNothingIsRedirected)
{
    // HttpsPort is left unset here, so RedirectToHttps has no port to send anyone to.
    profile.SetDword("RedirectToHttps", 1);
    Server server(profile);
    EXPECT_EQ(From(kElsewhere, server.port(), Get("/share/private.txt")).status, 401);
    EXPECT_EQ(From(kElsewhere, server.port(), Get("/open.txt")).status, 200);
}

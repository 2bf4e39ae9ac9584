// The Options dialog's values: what it opens with, where confirmed values
// go, and which changes make the server listen again.
#include "server/core/server_options.h"

#include "tests/temp_profile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test runs against the shared `Router()` and `RunningAddress()` state, so the fixture resets
// both on the way in and on the way out; otherwise one test's firewall or port would still be set
// in the next.
class ServerOptionsTest : public ::testing::Test {
protected:
    // The running address starts equal to the settings, just as the loop in the second test
    // expects it to be after every store.
    ServerOptionsTest()
    {
        Router() = {};
        RunningAddress() = {settings.port, settings.bindingIp};
    }
    ~ServerOptionsTest() override
    {
        Router() = {};
        RunningAddress() = {};
    }

    template <typename Value>
    std::optional<Value> Stored(std::string_view name)
    {
        Value value{};
        if (!ServerRegistry().GetEntry(name, value))
            return std::nullopt;
        return value;
    }

    // `profile` is declared before `settings`, so it is constructed before it and destroyed after
    // it.
    TempProfile profile;
    ServerSettings settings;
};

}  // namespace

TEST_F(ServerOptionsTest, ConfirmedValuesGoToTheRunningSettingsAndTheFile)
{
    // Starting from `CurrentOptions` keeps every field the test does not touch at its current
    // value. None of the edits is a port, an address or an HTTPS setting, so `StoreOptions`
    // returns false.
    OptionsValues values = CurrentOptions(settings);
    values.serverName = "Mine";
    values.statsApp = "goaccess";
    values.hostnameLookups = true;
    values.enableFileLogging = true;
    values.usePhp = true;
    values.phpLocation = "/usr/bin/php-cgi";
    values.firewall = "unused.example.org";  // no router: neither used nor stored
    EXPECT_FALSE(StoreOptions(values, settings));

    EXPECT_EQ(settings.serverName, "Mine");
    EXPECT_EQ(settings.statsApp, "goaccess");
    EXPECT_TRUE(settings.hostnameLookups);
    EXPECT_TRUE(settings.enableFileLogging);
    EXPECT_TRUE(settings.usePhp);
    EXPECT_EQ(settings.phpLocation, "/usr/bin/php-cgi");
    EXPECT_EQ(Stored<std::string>("ServerName"), "Mine");
    EXPECT_EQ(Stored<std::string>("StatsApp"), "goaccess");
    EXPECT_EQ(Stored<uint32_t>("HostnameLookups"), 1u);
    EXPECT_EQ(Stored<uint32_t>("EnableFileLogging"), 1u);
    EXPECT_EQ(Stored<uint32_t>("UsePHP"), 1u);
    EXPECT_EQ(Stored<std::string>("PHP-Location"), "/usr/bin/php-cgi");
    // With `behindFirewall` still false, the flag is written as 0, but no `Firewall` entry appears
    // and `Router()` keeps an empty name.
    EXPECT_EQ(Stored<uint32_t>("BehindFirewall"), 0u);
    EXPECT_EQ(Stored<std::string>("Firewall"), std::nullopt);
    EXPECT_EQ(Router().firewall, "");

    // Once the flag is on, the same firewall name reaches both `Router()` and the file.
    values.behindFirewall = true;
    values.firewall = "home.example.org";
    EXPECT_FALSE(StoreOptions(values, settings));
    EXPECT_TRUE(Router().behindFirewall);
    EXPECT_EQ(Router().firewall, "home.example.org");
    EXPECT_EQ(Stored<uint32_t>("BehindFirewall"), 1u);
    EXPECT_EQ(Stored<std::string>("Firewall"), "home.example.org");

    // The dialog opens again on what was confirmed.
    OptionsValues shown = CurrentOptions(settings);
    EXPECT_EQ(shown.serverName, "Mine");
    EXPECT_TRUE(shown.behindFirewall);
    EXPECT_EQ(shown.firewall, "home.example.org");
    EXPECT_EQ(shown.phpLocation, "/usr/bin/php-cgi");
}

// Only another port or address, or other HTTPS settings, make the server
// listen again; the address this run listens on, which the site address is
// made from, follows.
TEST_F(ServerOptionsTest, AnotherPortAddressOrHttpsMovesTheServer)
{
    // `moves` is what `StoreOptions` should return after `change` is applied: true when the server
    // must listen again.
    struct Case {
        const char* what;
        std::function<void(OptionsValues&)> change;
        bool moves;
    } const cases[] = {
        {"the same values", [](OptionsValues&) {}, false},
        {"another name", [](OptionsValues& v) { v.serverName = "Other"; }, false},
        {"another port", [](OptionsValues& v) { v.port = 8081; }, true},
        {"another address", [](OptionsValues& v) { v.bindingIp = "0.0.0.0"; }, true},
        {"HTTPS turned on", [](OptionsValues& v) { v.httpsPort = 8443; }, true},
        {"another certificate", [](OptionsValues& v) { v.tlsCertificate = "/etc/kx/cert.pem"; }, true},
        {"another key", [](OptionsValues& v) { v.tlsPrivateKey = "/etc/kx/key.pem"; }, true},
        {"a new certificate", [](OptionsValues& v) { v.makeNewCertificate = true; }, true},
    };
    for (const Case& c : cases) {
        OptionsValues values = CurrentOptions(settings);
        c.change(values);
        EXPECT_EQ(StoreOptions(values, settings), c.moves) << c.what;
        // `RunningAddress()` must match the settings after every store, whether or not the server
        // was told to move.
        EXPECT_EQ(RunningAddress().port, settings.port) << c.what;
        EXPECT_EQ(RunningAddress().bindingIp, settings.bindingIp) << c.what;
    }
    EXPECT_EQ(settings.port, 8081u);
    EXPECT_EQ(settings.bindingIp, "0.0.0.0");
    EXPECT_EQ(Stored<uint32_t>("Port"), 8081u);
    EXPECT_EQ(Stored<std::string>("BindingIp"), "0.0.0.0");
    EXPECT_EQ(settings.httpsPort, 8443u);
    EXPECT_EQ(Stored<uint32_t>("HttpsPort"), 8443u);
    EXPECT_EQ(Stored<std::string>("TlsCertificate"), "/etc/kx/cert.pem");
    EXPECT_EQ(Stored<std::string>("TlsPrivateKey"), "/etc/kx/key.pem");
}

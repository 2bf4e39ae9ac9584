// Listening on IPv6 and on several addresses at once, from the outside: what
// is printed and served, an address that cannot be opened, and IPv4 clients
// of a dual-stack socket seen as their IPv4 address everywhere.
#include "tests/e2e/harness.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

using namespace e2e;
using testing_support::HasIpv6Loopback;
using testing_support::ReadText;
using testing_support::WaitFor;

namespace {

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

constexpr const char* kBlockFile = "data/WebServer/Blocked Addresses.txt";

// Prints what the server hands a program about itself and its client.
constexpr std::string_view kAddressScript =
    "#!/bin/sh\n"
    "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
    "echo \"SERVER_NAME=$SERVER_NAME\"\n"
    "echo \"SERVER_PORT=$SERVER_PORT\"\n"
    "echo \"SERVER_ADDR=$SERVER_ADDR\"\n"
    "echo \"REMOTE_ADDR=$REMOTE_ADDR\"\n";

Response Over(const std::string& serverAddress, uint16_t port, const std::string& request)
{
    ExchangeOptions options;
    options.serverAddress = serverAddress;
    return Exchange(port, request, options);
}

void AddAddressScript(Profile& profile)
{
    profile.WriteFile("www/Scripts/show.cgi", kAddressScript);
    std::filesystem::permissions(profile.www() + "/Scripts/show.cgi", std::filesystem::perms(0755));
    profile.WriteFile("data/WebServer/Executables.txt", "true show.cgi\r\n");
}

class ListeningAddresses : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasIpv6Loopback())
            GTEST_SKIP() << "no ::1 on this machine";
        profile.WriteFile("www/index.html", "home");
    }

    Profile profile;
};

}  // namespace

// Each address of the list is listened on and announced, IPv6 in brackets;
// programs get the first one as the server's name, and their IPv6 client
// in brackets before its port.
TEST_F(ListeningAddresses, EachAddressOfTheListServesAndIsAnnounced)
{
    profile.SetString("BindingIp", "::1, 127.0.0.1");
    AddAddressScript(profile);
    Server server(profile);
    const std::string port = std::to_string(server.port());
    const std::string err = server.Stderr();
    EXPECT_TRUE(Contains(err, "KX-WebServer/1.3.2.0 (http://[::1]:" + port + "/)\n")) << err;
    EXPECT_TRUE(Contains(err, "Listening at http://[::1]:" + port + "/\n")) << err;
    EXPECT_TRUE(Contains(err, "Listening at http://127.0.0.1:" + port + "/\n")) << err;

    for (const char* address : {"::1", "127.0.0.1"})
        EXPECT_EQ(Over(address, server.port(), Get("/index.html")).body, "home") << address;
    EXPECT_FALSE(Connection(server.port(), {}, "127.0.0.2").connected()) << "the list only";

    const std::string shown = Over("::1", server.port(), Get("/scripts/show.cgi")).body;
    EXPECT_TRUE(Contains(shown, "SERVER_NAME=[::1]\nSERVER_PORT=" + port + "\nSERVER_ADDR=::1\nREMOTE_ADDR=[::1]:"))
        << shown;
    const std::string overIpv4 = Over("127.0.0.1", server.port(), Get("/scripts/show.cgi")).body;
    EXPECT_TRUE(Contains(overIpv4, "SERVER_ADDR=127.0.0.1\nREMOTE_ADDR=127.0.0.1:")) << overIpv4;
    // Nothing of the run went into the stored value.
    EXPECT_TRUE(Contains(profile.ReadRegistry(), "\"BindingIp\"=\"::1, 127.0.0.1\"\r\n"));
}

// curl takes the bracketed address as a browser does.
TEST_F(ListeningAddresses, CurlReachesTheServerAtItsBracketedAddress)
{
    if (!std::filesystem::exists("/usr/bin/curl"))
        GTEST_SKIP() << "no curl";
    profile.SetString("BindingIp", "::1");
    Server server(profile);
    const std::string url = "http://[::1]:" + std::to_string(server.port()) + "/index.html";
    ProgramRun run = RunProgram({"/usr/bin/curl", "-g", "-sS", "--max-time", "20", url}, EnvironmentWithout({}));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "home");
}

// An address that cannot be opened is told with its cause; the server
// serves on the others. The command line takes the same forms.
TEST_F(ListeningAddresses, AnAddressThatCannotBeOpenedIsToldAndTheOthersServe)
{
    const uint16_t port = FreeLoopbackPort();
    profile.SetDword("Port", port);
    Server server(profile, Server::Wait::UntilListening, {}, {"--bind", "192.0.2.77,::1"});
    const std::string err = server.Stderr();
    EXPECT_TRUE(Contains(err, "Can't listen on port " + std::to_string(port) + " and IP 192.0.2.77!")) << err;
    EXPECT_TRUE(Contains(err, "Address not available: 192.0.2.77 is not an address of this machine.")) << err;
    EXPECT_TRUE(Contains(err, "Listening at http://[::1]:" + std::to_string(port) + "/\n")) << err;
    EXPECT_FALSE(Contains(err, "Listening at http://192.0.2.77")) << err;
    EXPECT_EQ(Over("::1", port, Get("/index.html")).body, "home");
    EXPECT_TRUE(server.running());
}

// On "::", an IPv4 client is its IPv4 address to blocking and the log,
// never ::ffff:127.0.0.2.
TEST_F(ListeningAddresses, DualStackIpv4ClientsAreTheirIpv4Address)
{
    profile.SetString("BindingIp", "::");
    profile.SetDword("EnableFileLogging", 1);
    AddAddressScript(profile);
    auto line = [](const std::string& address) {
        return address + "\t" + address + "\t" + std::to_string(std::time(nullptr)) + "\t3600\r\n";
    };
    profile.WriteFile(kBlockFile, line("127.0.0.2") + line("::1"));
    Server server(profile);

    ExchangeOptions blocked;
    blocked.sourceAddress = "127.0.0.2";
    EXPECT_EQ(Exchange(server.port(), Get("/index.html"), blocked).status, 403);
    EXPECT_EQ(Over("::1", server.port(), Get("/index.html")).status, 403);
    Response served = Exchange(server.port(), Get("/scripts/show.cgi"));
    EXPECT_TRUE(Contains(served.body, "REMOTE_ADDR=127.0.0.1:")) << served.body;

    ASSERT_TRUE(WaitFor([&] { return Contains(LogText(profile), "127.0.0.2"); })) << LogText(profile);
    const std::string log = LogText(profile);
    EXPECT_TRUE(Contains(log, "::1")) << log;
    EXPECT_FALSE(Contains(log, "::ffff:")) << log;
}

namespace {

void RunCommand(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

// In a network namespace of the test's own, with global, unique-local and
// link-local addresses: "::" announces each address a browser can open,
// link-local ones left out; an IPv4 client is its IPv4 address; a prefix
// block holds every address of the /64.
TEST(ListeningAddressesInNamespace, EveryAddressIsAnnouncedAndAPrefixBlockHolds)
{
    if (!std::getenv("KX_PRIVATE_NETWORK"))
        GTEST_SKIP() << "needs a network namespace of its own (run_in_network_namespace.sh)";
    RunCommand("ip link set lo up");
    RunCommand("ip link add lan0 type veth peer name lan1 && ip link set lan1 up");
    RunCommand("echo 0 > /proc/sys/net/ipv6/conf/lan0/accept_dad");
    RunCommand("ip link set lan0 up");
    RunCommand("ip addr add 192.0.2.5/24 dev lan0");
    for (const char* address : {"2001:db8:1:2::5/64", "2001:db8:1:2::6/64", "2001:db8:1:3::5/64", "fd00::7/64"})
        RunCommand(std::string("ip addr add ") + address + " dev lan0 nodad");

    Profile profile;
    profile.WriteFile("www/index.html", "home");
    profile.SetString("BindingIp", "::");
    profile.SetDword("EnableFileLogging", 1);
    AddAddressScript(profile);
    profile.WriteFile(kBlockFile,
                      "2001:db8:1:2::/64\tneighbours\t" + std::to_string(std::time(nullptr)) + "\t3600\r\n");
    Server server(profile);
    const std::string port = std::to_string(server.port());
    const std::string err = server.Stderr();
    for (const char* address : {"127.0.0.1", "192.0.2.5", "[::1]", "[2001:db8:1:2::5]", "[2001:db8:1:2::6]",
                                "[2001:db8:1:3::5]", "[fd00::7]"})
        EXPECT_TRUE(Contains(err, std::string("Listening at http://") + address + ":" + port + "/\n"))
            << address << "\n"
            << err;
    EXPECT_FALSE(Contains(err, "fe80")) << err;

    auto from = [&](const char* source, const char* destination, const std::string& request) {
        ExchangeOptions options;
        options.sourceAddress = source;
        options.serverAddress = destination;
        return Exchange(server.port(), request, options);
    };
    EXPECT_EQ(from("2001:db8:1:2::6", "2001:db8:1:3::5", Get("/index.html")).status, 403);
    EXPECT_EQ(from("2001:db8:1:2::5", "2001:db8:1:2::5", Get("/index.html")).status, 403);
    EXPECT_EQ(from("2001:db8:1:3::5", "2001:db8:1:3::5", Get("/index.html")).body, "home");
    const std::string shown = from("192.0.2.5", "192.0.2.5", Get("/scripts/show.cgi")).body;
    EXPECT_TRUE(Contains(shown, "SERVER_ADDR=192.0.2.5\nREMOTE_ADDR=192.0.2.5:")) << shown;
    ASSERT_TRUE(WaitFor([&] { return Contains(LogText(profile), "192.0.2.5 192.0.2.5 "); })) << LogText(profile);
    EXPECT_TRUE(Contains(LogText(profile), "2001:db8:1:2::6 2001:db8:1:2::6 ")) << LogText(profile);
}

// The Options dialog's checks and the address box's entries, without a display.
#include "shell/window/dialogs/options_checks.h"

#include "support/tls/self_signed_certificate.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

// A port must be ASCII digits only, with a value from 1 to 65535. Leading zeros are allowed
// ("08080" gives 8080), but zero is refused however it is written. Blanks, signs, a hex prefix and
// digits outside ASCII are refused, and so is any digit string too large for the range, however
// long.
TEST(OptionsChecks, PortIsDigitsOnlyFromOneTo65535)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> port;
    } const cases[] = {
        {"1", 1},      {"80", 80},    {"65535", 65535}, {"08080", 8080},    {"0", {}},    {"00000", {}},
        {"65536", {}}, {"99999", {}}, {"123456", {}},   {"4294967377", {}}, {"", {}},     {"8o", {}},
        {" 80", {}},   {"80 ", {}},   {"-1", {}},       {"+80", {}},        {"0x50", {}}, {"８０", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePort(c.text), c.port) << '"' << c.text << '"';
}

// The second argument is the HTTP port: 8080 is refused because it is equal to it, 0 is taken and
// means HTTPS is off, and 443 is taken.
TEST(OptionsChecks, HttpsPortIsZeroOrAPortOtherThanTheHttpOne)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> port;
    } const cases[] = {
        {"0", 0}, {"8443", 8443}, {"443", 443}, {"65535", 65535}, {"8080", {}}, {"65536", {}}, {"", {}}, {"x", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHttpsPort(c.text, 8080), c.port) << '"' << c.text << '"';
}

TEST(OptionsChecks, TlsFilesProblemNamesTheFile)
{
    TempProfile profile;
    const std::string folder = profile.home + "/tls";
    std::string error;
    // ASSERT stops the test here, since every case below needs these files.
    ASSERT_TRUE(MakeSelfSignedCertificate(folder, SelfSignedNames("host", {}), std::time(nullptr), error)) << error;
    const TlsFiles own = SelfSignedFiles(folder);
    struct Case {
        // __LINE__ records where each case stands, so a failure points to its row.
        int line;
        std::string certificate;
        std::string key;
        std::string problem;  // a part of it; empty: none
    } const cases[] = {
        {__LINE__, "", "", ""},
        {__LINE__, own.certificate, own.privateKey, ""},
        {__LINE__, "", own.privateKey, "Give the certificate for the key " + own.privateKey},
        {__LINE__, folder + "/missing.pem", "", folder + "/missing.pem"},
        // No key in the certificate's file.
        {__LINE__, own.certificate, "", own.certificate},
    };
    for (const Case& c : cases) {
        const std::string problem = TlsFilesProblem(c.certificate, c.key, std::time(nullptr));
        // An empty expectation means no problem is allowed; otherwise the expected text only has
        // to appear somewhere in the problem.
        if (c.problem.empty())
            EXPECT_EQ(problem, "") << c.line;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.line << ": " << problem;
    }
}

namespace {

// The probe handed to CheckBindingAddresses counts only these three addresses and the unspecified
// ones as bindable, so the cases do not depend on this machine's interfaces.
bool OnlyLoopbackBinds(const IpAddress& address)
{
    return address.ToString() == "127.0.0.1" || address.ToString() == "10.0.0.7" || address.ToString() == "::1" ||
           address.IsUnspecified();
}

}  // namespace

TEST(OptionsChecks, BindingAddressesMustBeOwnAddresses)
{
    struct Case {
        const char* text;
        AddressProblem problem;
        const char* message;  // part of it
    } const cases[] = {
        {"127.0.0.1", AddressProblem::None, ""},
        {"10.0.0.7", AddressProblem::None, ""},
        {"::1", AddressProblem::None, ""},
        {"[::1]", AddressProblem::None, ""},
        {"::", AddressProblem::None, ""},
        {"0.0.0.0", AddressProblem::None, ""},
        {"127.0.0.1 ::1", AddressProblem::None, ""},
        {"127.0.0.1,::1, 10.0.0.7", AddressProblem::None, ""},
        {"", AddressProblem::Empty, "Please choose the IP address on which the server listens"},
        {" , ", AddressProblem::NotAnAddress, "no address is given"},
        {"10.0.0.8", AddressProblem::NotOwn, "\"10.0.0.8\" is not an address of this machine"},
        {"127.0.0.1 2001:DB8::1", AddressProblem::NotOwn, "\"2001:db8::1\" is not an address of this machine"},
        {"localhost", AddressProblem::NotAnAddress, "\"localhost\" is not an IP address"},
        {"10.0.0", AddressProblem::NotAnAddress, "\"10.0.0\" is not an IP address"},
        {"10.0.0.256", AddressProblem::NotAnAddress, "\"10.0.0.256\" is not an IP address"},
        {"10.0.0.7:80", AddressProblem::NotAnAddress, "\"10.0.0.7:80\" is not an IP address"},
        {"::1 fe80::1", AddressProblem::NotAnAddress, "\"fe80::1\" is a link-local address"},
        {"fe80::1%eth0", AddressProblem::NotAnAddress, "names an interface"},
    };
    for (const Case& c : cases) {
        AddressCheck check = CheckBindingAddresses(c.text, OnlyLoopbackBinds);
        EXPECT_EQ(check.problem, c.problem) << '"' << c.text << '"';
        EXPECT_NE(check.message.find(c.message), std::string::npos) << '"' << c.text << "\": " << check.message;
        // A message is present exactly when there is a problem, and is empty when there is none.
        EXPECT_EQ(check.message.empty(), c.problem == AddressProblem::None) << '"' << c.text << '"';
    }

    // The real probe: loopback binds, an address of the documentation range does not.
    EXPECT_EQ(CheckBindingAddresses("127.0.0.1").problem, AddressProblem::None);
    EXPECT_EQ(CheckBindingAddresses("192.0.2.1").problem, AddressProblem::NotOwn);
    EXPECT_EQ(CheckBindingAddresses("2001:db8::1").problem, AddressProblem::NotOwn);
}

// What the address box offers: no loopback, no link-local and no passing
// IPv6 address; IPv4 and the global and unique-local IPv6 ones that stay.
TEST(OptionsChecks, ListenableAddressesLeaveOutWhatCannotBeReachedOrPasses)
{
    // The address is dereferenced without a check, so each text must parse.
    auto entry = [](const char* text, bool loopback = false) {
        InterfaceAddress address;
        address.address = *IpAddress::Parse(text);
        address.loopbackInterface = loopback;
        return address;
    };
    InterfaceAddress temporary = entry("2001:db8::ab:cd");
    temporary.temporary = true;
    InterfaceAddress deprecated = entry("2001:db8::de");
    deprecated.deprecated = true;
    InterfaceAddress tentative = entry("fd00::7e");
    tentative.tentative = true;
    // Loopback, link-local, temporary, deprecated and tentative entries are dropped; the second
    // 2001:db8::5 is dropped as a duplicate; the rest keep their order of first appearance.
    const std::vector<InterfaceAddress> addresses = {
        entry("127.0.0.1", true),
        entry("::1", true),
        entry("192.168.1.10"),
        entry("fe80::1"),
        entry("2001:db8::5"),
        temporary,
        deprecated,
        tentative,
        entry("fd12:3456::5"),
        entry("10.0.0.1"),
        entry("2001:db8::5"),
    };
    EXPECT_EQ(ListenableAddresses(addresses),
              (std::vector<std::string>{"192.168.1.10", "2001:db8::5", "fd12:3456::5", "10.0.0.1"}));
}

TEST(OptionsChecks, AddressBoxListsLoopbackThenOwnAndPreselectsTheCurrent)
{
    const std::vector<std::string> entries = AddressBoxEntries({"192.168.1.10", "127.0.0.1", "10.0.0.1"});
    EXPECT_EQ(entries, (std::vector<std::string>{"127.0.0.1", "192.168.1.10", "10.0.0.1"}));
    EXPECT_EQ(AddressBoxEntries({}), std::vector<std::string>{"127.0.0.1"});

    struct Case {
        std::vector<std::string> entries;
        const char* current;
        int selected;
    } const cases[] = {
        {entries, "127.0.0.1", 0},
        {entries, "10.0.0.1", 2},
        {entries, "192.168.1.10", 1},
        {entries, "192.168", 1},  // the first entry that begins with it
        {entries, "", -1},
        {entries, "172.16.0.1", -1},
        {{"127.0.0.1", "10.0.0.10", "10.0.0.1"}, "10.0.0.1", 2},  // an equal entry before a longer one
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressEntryFor(c.entries, c.current), c.selected) << c.current;
}

TEST(OptionsChecks, PickedProgramMustBeAnExistingFile)
{
    TempProfile profile;
    // Only a regular file that exists can be picked; a folder, a missing path and an empty path
    // cannot.
    profile.Write("bin/php-cgi", "#!/bin/sh\n");
    EXPECT_TRUE(IsPickableProgram(profile.home + "/bin/php-cgi"));
    EXPECT_FALSE(IsPickableProgram(profile.home + "/bin"));
    EXPECT_FALSE(IsPickableProgram(profile.home + "/bin/php"));
    EXPECT_FALSE(IsPickableProgram(""));
}

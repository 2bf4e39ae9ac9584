// The Options dialog's checks and the address box's entries, without a display.
#include "shell/window/dialogs/options_checks.h"

#include "support/tls/self_signed_certificate.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(MakeSelfSignedCertificate(folder, SelfSignedNames("host", {}), std::time(nullptr), error)) << error;
    const TlsFiles own = SelfSignedFiles(folder);
    struct Case {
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
        if (c.problem.empty())
            EXPECT_EQ(problem, "") << c.line;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.line << ": " << problem;
    }
}

namespace {

bool OnlyLoopbackBinds(std::string_view address)
{
    return address == "127.0.0.1" || address == "10.0.0.7";
}

}  // namespace

TEST(OptionsChecks, BindingAddressMustBeAnOwnIpv4Address)
{
    struct Case {
        const char* address;
        AddressProblem problem;
    } const cases[] = {
        {"127.0.0.1", AddressProblem::None},
        {"10.0.0.7", AddressProblem::None},
        {"", AddressProblem::Empty},
        {"10.0.0.8", AddressProblem::NotOwn},
        {"localhost", AddressProblem::NotIpv4},
        {"10.0.0", AddressProblem::NotIpv4},
        {"10.0.0.256", AddressProblem::NotIpv4},
        {"::1", AddressProblem::NotIpv4},
        {"10.0.0.7:80", AddressProblem::NotIpv4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBindingAddress(c.address, OnlyLoopbackBinds), c.problem) << '"' << c.address << '"';

    // The real probe: loopback binds, an address of the documentation range does not.
    EXPECT_EQ(CheckBindingAddress("127.0.0.1"), AddressProblem::None);
    EXPECT_EQ(CheckBindingAddress("192.0.2.1"), AddressProblem::NotOwn);

    EXPECT_EQ(AddressProblemText(AddressProblem::None, "127.0.0.1"), "");
    for (AddressProblem problem : {AddressProblem::Empty, AddressProblem::NotIpv4, AddressProblem::NotOwn})
        EXPECT_FALSE(AddressProblemText(problem, "x").empty());
    EXPECT_NE(AddressProblemText(AddressProblem::NotOwn, "10.0.0.8").find("\"10.0.0.8\""), std::string::npos);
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
    profile.Write("bin/php-cgi", "#!/bin/sh\n");
    EXPECT_TRUE(IsPickableProgram(profile.home + "/bin/php-cgi"));
    EXPECT_FALSE(IsPickableProgram(profile.home + "/bin"));
    EXPECT_FALSE(IsPickableProgram(profile.home + "/bin/php"));
    EXPECT_FALSE(IsPickableProgram(""));
}

/*
 * Checks that ParseCommandLine turns a list of options into either filled-in fields or one error
 * message, and that UsageText names each option. Every list holds options only, with no program
 * name in front. Each run goes through the local Parse helper, then either checks the error is
 * empty and reads the fields, or compares the whole error text.
 */
#include "shell/command_line/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Lets each case be written as a braced list of string literals.
ParsedCommandLine Parse(std::vector<const char*> arguments)
{
    return ParseCommandLine(arguments);
}

}  // namespace

TEST(CommandLine, OptionsAndTheirValues)
{
    // Every server option is given in one run. The trailing slash of --root is kept as written.
    // Options not given keep their defaults: command stays None and httpsPort stays empty.
    ParsedCommandLine run = Parse(
        {"--headless", "--port", "8080", "--bind", "0.0.0.0", "--root", "/srv/www/", "--camera", "1"});
    ASSERT_EQ(run.error, "");
    EXPECT_TRUE(run.options.headless);
    EXPECT_EQ(run.options.port, 8080u);
    EXPECT_EQ(run.options.bindingIp, "0.0.0.0");
    EXPECT_EQ(run.options.root, "/srv/www/");
    EXPECT_EQ(run.options.camera, 1u);
    EXPECT_EQ(run.options.command, ProfileCommand::None);
    EXPECT_EQ(run.options.httpsPort, std::nullopt);

    ParsedCommandLine https = Parse(
        {"--https-port", "8443", "--tls-certificate", "/etc/kx/cert.pem", "--tls-key", "/etc/kx/../kx/key.pem"});
    ASSERT_EQ(https.error, "");
    EXPECT_EQ(https.options.httpsPort, 8443u);
    EXPECT_EQ(https.options.tlsCertificate, "/etc/kx/cert.pem");
    // The ".." in the key's path is folded away, so /etc/kx/../kx/key.pem comes back as
    // /etc/kx/key.pem.
    EXPECT_EQ(https.options.tlsKey, "/etc/kx/key.pem");
    // Zero is a valid value for --https-port, although --port refuses it. The optional then holds
    // 0 rather than staying empty.
    EXPECT_EQ(Parse({"--https-port", "0"}).options.httpsPort, 0u);
    // A relative path is taken from where the program was started.
    EXPECT_EQ(Parse({"--tls-key", "key.pem"}).options.tlsKey, (std::filesystem::current_path() / "key.pem").string());

    // --days may follow --add-user, and the name after --add-user becomes the subject.
    ParsedCommandLine add = Parse({"--add-user", "ann", "--days", "30"});
    ASSERT_EQ(add.error, "");
    EXPECT_EQ(add.options.command, ProfileCommand::AddUser);
    EXPECT_EQ(add.options.subject, "ann");
    EXPECT_EQ(add.options.days, 30u);

    // --block takes an address and an optional SECONDS. Here "60" fills blockSeconds.
    ParsedCommandLine block = Parse({"--block", "192.0.2.7", "60"});
    ASSERT_EQ(block.error, "");
    EXPECT_EQ(block.options.command, ProfileCommand::Block);
    EXPECT_EQ(block.options.blockSeconds, 60u);
    // A word after the address that begins with "--" is not taken as SECONDS, so blockSeconds
    // stays empty.
    EXPECT_EQ(Parse({"--block", "192.0.2.7", "--headless"}).options.blockSeconds, std::nullopt);
    EXPECT_TRUE(Parse({"--version"}).options.version);
    EXPECT_TRUE(Parse({"-h"}).options.help);
}

TEST(CommandLine, MistakesComeBackAsErrors)
{
    // Each case keeps its source line, so a failed expectation names the case that broke. The port
    // cases show the ranges: --port allows 1 to 65535, so "0", "65536" and "80x" all fail the same
    // way.
    struct Case {
        int line;
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {__LINE__, {"--bogus"}, "unknown option --bogus"},
        {__LINE__, {"--port"}, "--port needs a value"},
        {__LINE__, {"--port", "0"}, "--port takes a number from 1 to 65535, not \"0\""},
        {__LINE__, {"--port", "65536"}, "--port takes a number from 1 to 65535, not \"65536\""},
        {__LINE__, {"--port", "80x"}, "--port takes a number from 1 to 65535, not \"80x\""},
        {__LINE__, {"--https-port", "65536"}, "--https-port takes a number from 0 to 65535, not \"65536\""},
        {__LINE__, {"--tls-certificate"}, "--tls-certificate needs a value"},
        {__LINE__,
         {"--bind", "localhost"},
         "--bind: \"localhost\" is not an IP address (such as 192.168.0.10 or 2001:db8::10)"},
        {__LINE__,
         {"--bind", "127.0.0.1,fe80::1"},
         "--bind: \"fe80::1\" is a link-local address, which works only with its interface named; use a global or "
         "unique-local address, or \"::\" for all of them"},
        {__LINE__, {"--add-user", "--days"}, "--add-user needs a name or an address"},
        {__LINE__, {"--days", "0"}, "--days takes a number from 1 to 100000, not \"0\""},
        {__LINE__,
         {"--block", "192.0.2.7", "soon"},
         "--block's SECONDS takes a number from 1 to 2147483647, not \"soon\""},
        {__LINE__,
         {"--add-user", "a", "--remove-user", "b"},
         "give one of --add-user, --remove-user, --block and --unblock at a time"},
    };
    // The whole error text is compared, so changing a message's wording means changing these
    // cases.
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.arguments).error, c.error) << c.line;
}

// Each option is looked for together with its placeholder, such as "--port N", so usage lines with
// the wrong placeholder fail too.
TEST(CommandLine, UsageListsEveryOption)
{
    std::string usage = UsageText();
    for (const char* option :
         {"--headless", "--port N", "--bind ADDRESS", "--root FOLDER", "--camera N", "--add-user NAME", "--days N",
          "--remove-user NAME", "--block ADDRESS [SECONDS]", "--unblock ADDRESS", "--version", "--help",
          "--https-port N", "--tls-certificate FILE", "--tls-key FILE"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

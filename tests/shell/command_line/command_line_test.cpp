#include "shell/command_line/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ParsedCommandLine Parse(std::vector<const char*> arguments)
{
    return ParseCommandLine(arguments);
}

}  // namespace

TEST(CommandLine, OptionsAndTheirValues)
{
    ParsedCommandLine run = Parse(
        {"--headless", "--port", "8080", "--bind", "0.0.0.0", "--root", "/srv/www/", "--camera", "1"});
    ASSERT_EQ(run.error, "");
    EXPECT_TRUE(run.options.headless);
    EXPECT_EQ(run.options.port, 8080u);
    EXPECT_EQ(run.options.bindingIp, "0.0.0.0");
    EXPECT_EQ(run.options.root, "/srv/www/");
    EXPECT_EQ(run.options.camera, 1u);
    EXPECT_EQ(run.options.command, ProfileCommand::None);

    ParsedCommandLine add = Parse({"--add-user", "ann", "--days", "30"});
    ASSERT_EQ(add.error, "");
    EXPECT_EQ(add.options.command, ProfileCommand::AddUser);
    EXPECT_EQ(add.options.subject, "ann");
    EXPECT_EQ(add.options.days, 30u);

    ParsedCommandLine block = Parse({"--block", "192.0.2.7", "60"});
    ASSERT_EQ(block.error, "");
    EXPECT_EQ(block.options.command, ProfileCommand::Block);
    EXPECT_EQ(block.options.blockSeconds, 60u);
    EXPECT_EQ(Parse({"--block", "192.0.2.7", "--headless"}).options.blockSeconds, std::nullopt);
    EXPECT_TRUE(Parse({"--version"}).options.version);
    EXPECT_TRUE(Parse({"-h"}).options.help);
}

TEST(CommandLine, MistakesComeBackAsErrors)
{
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
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.arguments).error, c.error) << c.line;
}

TEST(CommandLine, UsageListsEveryOption)
{
    std::string usage = UsageText();
    for (const char* option :
         {"--headless", "--port N", "--bind ADDRESS", "--root FOLDER", "--camera N", "--add-user NAME", "--days N",
          "--remove-user NAME", "--block ADDRESS [SECONDS]", "--unblock ADDRESS", "--version", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

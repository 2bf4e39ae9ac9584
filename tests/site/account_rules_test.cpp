// The names and passwords an account may have, whoever makes it.
#include "site/account_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins the given number of copies of text; a count of zero or less gives an empty string.
std::string Repeated(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

}  // namespace

TEST(AccountRules, NamesTheFileOrALoginCannotCarryAreRefusedWithAReason)
{
    // The length limit counts bytes: 31 letters and 16 two-byte ë make 63 and pass, while 32
    // letters and 16 ë make 64 and are refused.
    struct Case {
        int line;
        std::string name;
        const char* told;  // a part of the reason; nullptr when the name is taken
    } const cases[] = {
        {__LINE__, "guest", nullptr},
        {__LINE__, "gu;est", nullptr},  // only a leading one reads as a comment
        {__LINE__, "guest=1", nullptr},
        {__LINE__, "two words", nullptr},
        {__LINE__, "Zoë", nullptr},
        {__LINE__, std::string(63, 'n'), nullptr},
        {__LINE__, std::string(64, 'n'), "63 characters"},              // cut, it would be another account's
        {__LINE__, std::string(31, 'n') + Repeated("ë", 16), nullptr},  // 63 bytes
        {__LINE__, std::string(32, 'n') + Repeated("ë", 16), "63 characters"},
        {__LINE__, "", "empty"},
        {__LINE__, " guest", "blank"},
        {__LINE__, "guest ", "blank"},
        {__LINE__, "[guest]", "square brackets"},
        {__LINE__, "gu]est", "square brackets"},
        {__LINE__, ";guest", "semicolon"},
        {__LINE__, "ann:1", "colon"},
        {__LINE__, "two\nlines", "control characters"},
        {__LINE__, "two\rlines", "control characters"},
        {__LINE__, "tab\there", "control characters"},
        {__LINE__, std::string("nul\0here", 8), "control characters"},
        {__LINE__, "del\x7fhere", "control characters"},
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> problem = AccountNameProblem(c.name);
        if (!c.told) {
            // gtest builds the message only when the check fails, which is when problem holds a
            // value, so *problem is read only then.
            EXPECT_FALSE(problem) << "line " << c.line << ": " << *problem;
            continue;
        }
        // ASSERT ends the whole test here, so the find below never runs on an empty optional.
        ASSERT_TRUE(problem) << "line " << c.line;
        EXPECT_NE(problem->find(c.told), std::string_view::npos) << "line " << c.line << ": " << *problem;
    }
}

TEST(AccountRules, PasswordsALoginCannotCarryAreRefused)
{
    // Spaces, tabs, accented letters and even a line feed pass; only the NUL and carriage return
    // rows must be refused.
    for (std::string password : {"secret", "two words", "tab\there", "sécret", "line\nfeed"})
        EXPECT_FALSE(AccountPasswordProblem(password)) << password;
    // The length argument keeps the embedded NUL, where a bare literal would end the string.
    for (std::string password : {std::string("nul\0here", 8), std::string("cr\rhere")})
        EXPECT_TRUE(AccountPasswordProblem(password)) << password;
}

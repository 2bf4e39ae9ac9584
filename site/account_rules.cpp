#include "site/account_rules.h"

#include "site/password_db.h"

#include <algorithm>

namespace {

bool IsControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

}  // namespace

std::optional<std::string_view> AccountNameProblem(std::string_view name)
{
    if (name.empty())
        return "A name cannot be empty.";
    // Longer names are cut when given: two of them would share one account.
    if (name.size() > kMaxUserNameChars)
        return "A name can have at most 63 characters (fewer with letters outside ASCII).";
    // The password file would trim them, and the account would not be found.
    if (name.front() == ' ' || name.back() == ' ')
        return "A name cannot begin or end with a blank.";
    // Brackets and line breaks end a section name; a leading ";" makes it a
    // comment; Basic credentials end the name at the first ":".
    if (name.find_first_of("[]:") != std::string_view::npos || name.front() == ';' ||
        std::any_of(name.begin(), name.end(), IsControl))
        return "A name cannot contain square brackets, a colon or control characters such as a line break, "
               "and cannot begin with a semicolon.";
    return std::nullopt;
}

std::optional<std::string_view> AccountPasswordProblem(std::string_view password)
{
    // The server refuses credentials holding them before any check.
    if (password.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos)
        return "A password cannot contain a NUL or carriage return character: no login could give it.";
    return std::nullopt;
}

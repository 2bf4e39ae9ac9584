// What an account of the password database may be called and given, whoever
// makes it (the "Password Database" dialog or the command line): a name the
// password file can keep as a section of its own and Basic authentication
// can carry, and a password Basic authentication can carry.
#pragma once

#include <optional>
#include <string_view>

// Why `name` cannot be an account's name, or nothing when it can.
std::optional<std::string_view> AccountNameProblem(std::string_view name);
// Why `password` cannot be an account's password, or nothing when it can.
// An empty one is its caller's to refuse: the dialog waits for more.
std::optional<std::string_view> AccountPasswordProblem(std::string_view password);

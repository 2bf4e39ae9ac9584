// The account the program runs as, from the password database.
#pragma once

#include <string>

// The account's full name (the first comma-separated field of the GECOS
// field), else its login name; empty when the account has no entry.
std::string AccountDisplayName();

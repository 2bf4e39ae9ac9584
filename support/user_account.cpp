/*
 * Returns the current user's GECOS full name, else the login name, read reentrantly from the
 * password database.
 */
#include "support/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <string_view>
#include <vector>

std::string AccountDisplayName()
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion, and 16384 bytes is used then.
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    std::string_view gecos = found->pw_gecos ? found->pw_gecos : "";
    // With no comma, find gives npos and substr keeps the whole field.
    std::string_view fullName = gecos.substr(0, gecos.find(','));
    if (!fullName.empty())
        return std::string(fullName);
    return found->pw_name ? found->pw_name : "";
}

#include "site/password_db.h"

CredentialCheck CheckCredentials(std::string_view, std::string_view)
{
    // No user has been entered yet.
    return CredentialCheck::NoEntry;
}

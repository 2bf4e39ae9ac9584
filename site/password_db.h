// The password database: users with their password hashes and validity.
#pragma once

#include "server/engine/site_records.h"

#include <string_view>

CredentialCheck CheckCredentials(std::string_view user, std::string_view password);

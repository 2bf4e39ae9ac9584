// The Options dialog's values: read from the running settings and the
// router's, and taken back into them and into the settings file once the
// operator confirms.
#pragma once

#include "server/core/operator_interface.h"
#include "settings/server_settings.h"

// The values the dialog opens with.
OptionsValues CurrentOptions(const ServerSettings& settings);

// Takes confirmed values into `settings`, the router's and the address
// this run listens on, and stores them in the settings file (the router's
// address only while it is in use). True when the port, the address or
// the HTTPS settings changed (or a new certificate is asked for), so that
// listening must start again.
[[nodiscard]] bool StoreOptions(const OptionsValues& values, ServerSettings& settings);

// The mail server's password. It lives in the desktop's secret store
// (the Secret Service, through libsecret) when one is running; otherwise in
// a file of the data folder that only the user can read. It is never put
// in the settings file, a log or a message.
#pragma once

#include <string>
#include <string_view>

enum class PasswordPlace { SecretStore, PrivateFile, Nowhere };

// Stores the password (an empty one removes it) and says where it went.
// Once the secret store holds it, the private file is removed.
PasswordPlace StoreSmtpPassword(std::string_view password);
// The secret store's password, else the private file's, else empty.
std::string LoadSmtpPassword();

// The private file's path: the data folder's "Lanterne/smtp-password".
std::string PasswordFilePath();

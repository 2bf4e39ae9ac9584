/*
 * Keeps the SMTP password per profile: in the Secret Service through libsecret when a session bus
 * is already present, else in a private file in the Lanterne data folder. Items are matched by one
 * string attribute, "profile", set to the profile's settings file path. Storing tries the secret
 * store first and falls back to the file; loading reads the secret store first and the file
 * second. An empty password clears both places.
 */
#include "lanterne/password_store.h"

#include "lanterne/lanterne_settings.h"
#include "settings/profile_folders.h"
#include "support/file_store.h"

#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

const SecretSchema* PasswordSchema()
{
    static const SecretSchema kSchema = {
        "org.morvaneutilities.Lanterne.Smtp",
        SECRET_SCHEMA_NONE,
        {
            {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &kSchema;
}

// Each profile keeps its own password: the settings file names the profile.
std::string ProfileName()
{
    return profile::SettingsFilePath();
}

// Only a session bus that is there already: with none, GLib would try to
// launch one of its own.
bool SessionBusReachable()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The bus socket at $XDG_RUNTIME_DIR/bus also counts when the address variable is unset.
    return runtime && ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

struct FreeError {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, FreeError>;

bool StoreInSecretStore(std::string_view password)
{
    if (!SessionBusReachable())
        return false;
    GError* raw = nullptr;
    std::string text(password);
    std::string profile = ProfileName();
    bool stored = secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, "Lanterne mail server",
                                             text.c_str(), nullptr, &raw, "profile", profile.c_str(), nullptr);
    // Takes ownership of any GError so it is freed on every path out.
    ErrorPtr error(raw);
    // Success needs both a true return and no error set.
    return stored && !error;
}

bool ClearSecretStore()
{
    if (!SessionBusReachable())
        return false;
    GError* raw = nullptr;
    std::string profile = ProfileName();
    secret_password_clear_sync(PasswordSchema(), nullptr, &raw, "profile", profile.c_str(), nullptr);
    ErrorPtr error(raw);
    return !error;
}

std::string LoadFromSecretStore()
{
    if (!SessionBusReachable())
        return {};
    GError* raw = nullptr;
    std::string profile = ProfileName();
    gchar* found = secret_password_lookup_sync(PasswordSchema(), nullptr, &raw, "profile", profile.c_str(), nullptr);
    ErrorPtr error(raw);
    // No bus, an error or no matching item all give an empty password, which LoadSmtpPassword
    // takes as the cue to try the file.
    if (!found)
        return {};
    std::string password(found);
    // The looked-up string belongs to libsecret and goes back through secret_password_free once
    // copied.
    secret_password_free(found);
    return password;
}

bool StoreInPrivateFile(std::string_view password)
{
    // The data folder is made first because a fresh profile may not have it yet.
    return MakeLanterneDataDir() && ReplaceFile(PasswordFilePath(), password, kPrivateFileMode).has_value();
}

}  // namespace

std::string PasswordFilePath()
{
    return LanterneDataDir() + "smtp-password";
}

PasswordPlace StoreSmtpPassword(std::string_view password)
{
    if (password.empty()) {
        ClearSecretStore();
        ::unlink(PasswordFilePath().c_str());
        return PasswordPlace::Nowhere;
    }
    if (StoreInSecretStore(password)) {
        ::unlink(PasswordFilePath().c_str());
        return PasswordPlace::SecretStore;
    }
    return StoreInPrivateFile(password) ? PasswordPlace::PrivateFile : PasswordPlace::Nowhere;
}

std::string LoadSmtpPassword()
{
    std::string password = LoadFromSecretStore();
    if (!password.empty())
        return password;
    FileRead file = ReadWholeFile(PasswordFilePath());
    // Any read status other than Ok, such as a missing file, gives an empty password.
    return file.status == ReadStatus::Ok ? file.text : std::string();
}

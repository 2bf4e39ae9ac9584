// The mail server settings and password, and the watched address, as the
// profile keeps them.
#include "lanterne/lanterne_settings.h"
#include "lanterne/password_store.h"
#include "lanterne/smtp_settings.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

TEST(LanterneSettings, SmtpValuesAreWrittenBackWithDefaultsAndReadAsStored)
{
    TempProfile profile;
    // The store lives in the temporary profile, and its file there is registry.reg in .reg text
    // form.
    SettingsStore settings = LanterneSettings();
    // Loading writes the defaults back to the file. The port is stored as dword 00000019, which is
    // hex for 25, along with security 0 and an empty server.
    SmtpSettings defaults = LoadSmtpSettings(settings);
    EXPECT_EQ(defaults.port, 25u);
    std::string file = profile.Read("registry.reg");
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\Lanterne]"), std::string::npos) << file;
    EXPECT_NE(file.find("\"SmtpPort\"=dword:00000019"), std::string::npos);
    EXPECT_NE(file.find("\"SmtpSecurity\"=dword:00000000"), std::string::npos);
    EXPECT_NE(file.find("\"SmtpServer\"=\"\""), std::string::npos);

    SmtpSettings chosen{"mail.example.org", 587, SmtpSecurity::StartTls, "me", "me@example.org"};
    ASSERT_TRUE(SaveSmtpSettings(settings, chosen));
    SmtpSettings loaded = LoadSmtpSettings(settings);
    EXPECT_EQ(loaded.server, "mail.example.org");
    EXPECT_EQ(loaded.port, 587u);
    EXPECT_EQ(loaded.security, SmtpSecurity::StartTls);
    EXPECT_EQ(loaded.user, "me");
    EXPECT_EQ(loaded.from, "me@example.org");
    EXPECT_EQ(SmtpUrl(loaded), "smtp://mail.example.org:587");
    loaded.security = SmtpSecurity::Ssl;
    EXPECT_EQ(SmtpUrl(loaded), "smtps://mail.example.org:587");
    // With nothing stored, the watched address reads as 0.0.0.0.
    EXPECT_EQ(ReadMonitoredAddress(settings), "0.0.0.0");
}

TEST(LanterneSettings, SmtpSettingsProblems)
{
    SmtpSettings good{"mail.example.org", 25, SmtpSecurity::None, "", "me@example.org"};
    EXPECT_EQ(SmtpSettingsProblem(good), "");
    // Each case has exactly one fault: empty server, blank in the server, port 0, port above
    // 65535, sender without "@", line break in the sender, line break in the user.
    SmtpSettings cases[] = {
        {"", 25, SmtpSecurity::None, "", "me@example.org"},
        {"mail example", 25, SmtpSecurity::None, "", "me@example.org"},
        {"mail.example.org", 0, SmtpSecurity::None, "", "me@example.org"},
        {"mail.example.org", 70000, SmtpSecurity::None, "", "me@example.org"},
        {"mail.example.org", 25, SmtpSecurity::None, "", "me"},
        {"mail.example.org", 25, SmtpSecurity::None, "", "me@example.org\r\nBcc: x@y"},
        {"mail.example.org", 25, SmtpSecurity::None, "a\nb", "me@example.org"},
    };
    for (const SmtpSettings& c : cases)
        EXPECT_NE(SmtpSettingsProblem(c), "") << c.server << " " << c.port << " " << c.from;
}

TEST(LanterneSettings, PasswordWithoutASecretStoreGoesToAPrivateFileNeverTheSettings)
{
    TempProfile profile;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", profile.home.c_str(), 1);
    // With DBUS_SESSION_BUS_ADDRESS unset, the password must go to a private file. XDG_RUNTIME_DIR
    // is aimed at the temporary home so the test does not touch the real one.
    EXPECT_EQ(StoreSmtpPassword("s3cret-pw"), PasswordPlace::PrivateFile);
    EXPECT_EQ(LoadSmtpPassword(), "s3cret-pw");
    struct stat st {};
    ASSERT_EQ(::stat(PasswordFilePath().c_str(), &st), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(profile.Read("registry.reg").find("s3cret-pw"), std::string::npos);
    // Storing an empty password reports Nowhere, and loading afterwards gives an empty text.
    EXPECT_EQ(StoreSmtpPassword(""), PasswordPlace::Nowhere);
    EXPECT_EQ(LoadSmtpPassword(), "");
}

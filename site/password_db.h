// The password database: the accounts visitors give with Basic credentials,
// each a section of "Passwords.txt" in the data folder,
//
//   [guest]
//   pw=<stored form, see password_hash.h>
//   times=<start>,<last access>,<expire>
//
// with times as in file_time.h. Every check reads the file as it is on disk
// (through a copy re-read whenever the file changes) and writes the last
// access back at once. Every write is a read-change-replace under the file's
// lock (FileLock), which the server, the dialog and the command line share.
#pragma once

#include "server/engine/site_records.h"
#include "site/credential_cache.h"
#include "site/file_time.h"
#include "support/ini_file.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names given at login are cut to this many characters (bytes).
inline constexpr size_t kMaxUserNameChars = 63;

// One account as the "Password Database" dialog lists and saves it.
struct PasswordRow {
    std::string name;
    std::string storedForm;                    // as read from the file
    std::optional<std::string> typedPassword;  // a new password, stored on save
    FileTime start = 0;
    FileTime lastAccess = 0;
    FileTime expire = 0;
};

class PasswordDatabase {
public:
    using Clock = std::function<FileTime()>;

    explicit PasswordDatabase(std::string path, Clock now = LocalFileTimeNow);

    // Accepted or Expired for the right password (the entry's last access
    // then becomes now, and a clear stored value is replaced by its hash);
    // WrongPassword for another one; NoEntry for an unknown name or an empty
    // password.
    CredentialCheck Check(std::string_view name, std::string_view password);

    // The same check in two halves, so that the password hash can run on
    // another thread. BeginCheck decides at once when it can: an empty
    // password, a password verified before, or a name and password given in
    // the last minute and found wrong. Otherwise the caller hashes the
    // password against `storedForm` (PasswordMatches) and hands the outcome
    // to FinishCheck, which gives NoEntry when the entry has changed
    // meanwhile. An unknown name is hashed against a stand-in
    // (UnknownNameHash), so that it takes as long as a known one.
    struct CheckStart {
        std::optional<CredentialCheck> verdict;
        std::string storedForm;
    };
    CheckStart BeginCheck(std::string_view name, std::string_view password);
    CredentialCheck FinishCheck(std::string_view name, std::string_view password, std::string_view storedForm,
                                bool matches);

    // The accounts in file order, with the times they hold.
    std::vector<PasswordRow> Rows();
    // A new account's times: made now, expiring a year later.
    PasswordRow NewRow(std::string_view name, std::string_view password) const;
    // The dialog's OK: every row written (an existing account keeps the
    // row's times, but never an older last access than the file holds; a
    // new one only its expiry), then every deleted name's section removed.
    // Other sections and keys are left alone.
    bool Save(std::vector<PasswordRow> rows, const std::vector<std::string>& deletedNames);
    // An edit of the accounts as the file holds them at this moment: `change`
    // gets them in file order, edits them and names the sections to remove,
    // and what it leaves is saved as by Save, with no other writer in
    // between. New passwords go in as stored forms (HashPassword), so that
    // the server does not wait for a hash. False when `change` declines or
    // the file cannot be written.
    using Change = std::function<bool(std::vector<PasswordRow>& rows, std::vector<std::string>& deletedNames)>;
    bool Edit(const Change& change);

private:
    struct Entry {
        std::string storedForm;
        FileTime start = 0;
        FileTime lastAccess = 0;
        FileTime expire = 0;
    };

    // Present only with a non-empty "pw" and a non-empty "times".
    std::optional<Entry> FindEntry(std::string_view name, FileTime now) const;
    void WriteEntry(std::string_view name, const Entry& entry);
    CredentialCheck Accept(std::string_view name, std::string_view password, std::string_view checkedForm);
    std::vector<PasswordRow> ReadRows();
    bool WriteRows(const std::vector<PasswordRow>& rows, const std::vector<std::string>& deletedNames);

    IniFile file_;
    Clock now_;
    CredentialCache verified_;
};

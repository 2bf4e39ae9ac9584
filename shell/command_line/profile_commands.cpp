/*
 * Carries out the profile commands and records the options meant for this run only.
 * RunProfileCommand picks a handler by command. AddUser and RemoveUser change the passwords file
 * through the rows PasswordDatabase::Edit gives their callbacks, and Block and Unblock rewrite the
 * blocked list while holding an exclusive FileLock on it. Each handler reports on out or err and
 * returns 0 on success or 1 otherwise. Passwords come from a terminal with echo off, or as one
 * line of stdin when it is no terminal.
 */
#include "shell/command_line/profile_commands.h"

#include "server/core/blockable_address.h"
#include "server/core/blocked_list_file.h"
#include "settings/data_files.h"
#include "settings/server_settings.h"
#include "site/account_rules.h"
#include "site/password_db.h"
#include "site/password_hash.h"
#include "support/file_lock.h"
#include "support/file_store.h"
#include "support/text.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Echo is off while the terminal is read, and back on however reading ends.
class HiddenInput {
public:
    // When stdin is no terminal, tcgetattr fails, hidden_ stays false and tcsetattr is never
    // called. Only ECHO is cleared, so line editing and Enter work as usual. TCSAFLUSH drops any
    // input typed before the prompt.
    HiddenInput()
    {
        hidden_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        hidden_ = hidden_ && ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    // Restores the saved modes only when they were changed, however the scope is left.
    ~HiddenInput()
    {
        if (hidden_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }

private:
    termios saved_{};
    bool hidden_ = false;
};

// End of file or a read error gives nullopt. A trailing CR is dropped, so a password piped from a
// file with CRLF line ends matches the same one typed.
std::optional<std::string> ReadLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> AskPassword(std::FILE* err)
{
    // Piped input gets no prompt and no second reading: its one line is the password.
    if (!::isatty(STDIN_FILENO))
        return ReadLine();
    std::optional<std::string> first, second;
    {
        // Both lines are read inside this scope, so echo is back on before any message is printed.
        // The newline written after each read stands in for the Enter the terminal did not echo.
        HiddenInput hidden;
        std::fputs("Password: ", err);
        first = ReadLine();
        std::fputs("\nPassword again: ", err);
        second = ReadLine();
        std::fputs("\n", err);
    }
    // A line missing from either read counts as a mismatch and gives nullopt with the same
    // message.
    if (!first || !second || *first != *second) {
        std::fputs("Kx_WebServer: the two passwords differ\n", err);
        return std::nullopt;
    }
    return first;
}

void TellCannotWrite(std::FILE* err, const std::string& path)
{
    std::fprintf(err, "Kx_WebServer: cannot write %s\n", path.c_str());
}

int AddUser(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    if (std::optional<std::string_view> problem = AccountNameProblem(options.subject)) {
        std::fprintf(err, "Kx_WebServer: %.*s\n", int(problem->size()), problem->data());
        return 1;
    }
    std::optional<std::string> password = AskPassword(err);
    if (!password)
        return 1;
    // An empty password is refused here, with its own message, before AccountPasswordProblem is
    // consulted.
    if (password->empty()) {
        std::fputs("Kx_WebServer: an empty password is never accepted; nothing was changed\n", err);
        return 1;
    }
    if (std::optional<std::string_view> problem = AccountPasswordProblem(*password)) {
        std::fprintf(err, "Kx_WebServer: %.*s Nothing was changed.\n", int(problem->size()), problem->data());
        return 1;
    }
    const std::string path = PasswordsFilePath();
    PasswordDatabase passwords(path);
    PasswordRow made = passwords.NewRow(options.subject, {});
    // days is turned into a FileTime before the multiplication, so the product is computed in
    // FileTime. For 365 days that is 31,536,000 seconds, times kFileTimeTicksPerSecond, added to
    // start.
    made.expire = made.start + FileTime(options.days) * 86400 * kFileTimeTicksPerSecond;
    made.storedForm = HashPassword(*password);  // before the file is locked
    // The typed password is cleared from the row before the row is copied into the file's rows, so
    // only storedForm goes along.
    made.typedPassword.reset();
    bool existed = false;
    bool saved = passwords.Edit([&](std::vector<PasswordRow>& rows, std::vector<std::string>&) {
        // Names are matched ignoring case. An existing account keeps its row, name and start and
        // gets only the new hash and expiry; otherwise the new row is appended.
        auto same = std::find_if(rows.begin(), rows.end(),
                                 [&](const PasswordRow& row) { return EqualsIgnoreCase(row.name, made.name); });
        existed = same != rows.end();
        if (existed) {
            same->storedForm = made.storedForm;
            same->expire = made.expire;
        } else {
            rows.push_back(made);
        }
        return true;
    });
    if (!saved) {
        TellCannotWrite(err, path);
        return 1;
    }
    std::fprintf(out, "%s user %s, valid for %u days\n", existed ? "Changed" : "Added", made.name.c_str(),
                 options.days);
    return 0;
}

int RemoveUser(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    const std::string path = PasswordsFilePath();
    PasswordDatabase passwords(path);
    bool found = false;
    bool saved = passwords.Edit([&](std::vector<PasswordRow>& rows, std::vector<std::string>& deleted) {
        // erase_if returns how many rows matched ignoring case, and any count above zero sets
        // found. The subject as typed goes into deleted whether or not a row matched.
        found = std::erase_if(rows,
                              [&](const PasswordRow& row) { return EqualsIgnoreCase(row.name, options.subject); });
        deleted.push_back(options.subject);
        return found;
    });
    // This is checked before saved, so a missing user is reported as missing whatever Edit
    // returned.
    if (!found) {
        std::fprintf(err, "Kx_WebServer: there is no user %s\n", options.subject.c_str());
        return 1;
    }
    if (!saved) {
        TellCannotWrite(err, path);
        return 1;
    }
    std::fprintf(out, "Removed user %s\n", options.subject.c_str());
    return 0;
}

// Read as the file holds it: a command changes nothing in the settings.
std::string BlockFilePath()
{
    // The file name comes from the kHostBlockFile setting and is passed through
    // BlockedAddressesFilePath.
    return BlockedAddressesFilePath(Read(ServerRegistry(), setting::kHostBlockFile));
}

// The blocked list is replaced whole and at once, so that a running server
// reads either the old list or the new one, and under the file's lock, so
// that an edit made meanwhile by the server or another command stays.
int ChangeBlockedList(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    // An entry made by a typo would match no client at all. Entries are kept
    // in their normal form ("2001:DB8:0::5" as "2001:db8::5"), so that one
    // address is one entry however it was typed.
    std::optional<std::string> blockable = BlockableAddress(options.subject);
    if (options.command == ProfileCommand::Block && !blockable) {
        std::fprintf(err, "Kx_WebServer: %s\n", kBlockAddressRefused.data());
        return 1;
    }
    // Unblock falls back to the text as typed when BlockableAddress refuses it, so an entry in a
    // form that function does not accept can still be removed.
    const std::string subject = blockable.value_or(options.subject);
    const std::string path = BlockFilePath();
    // The lock is taken before the read, so no other writer comes between the read, the change and
    // the write. A lock that cannot be had is reported as a file that cannot be written.
    FileLock lock = FileLock::Exclusive(path);
    if (!lock) {
        TellCannotWrite(err, path);
        return 1;
    }
    const time_t now = std::time(nullptr);
    FileRead read = ReadWholeFile(path);
    if (read.status == ReadStatus::Failed) {
        std::fprintf(err, "Kx_WebServer: cannot read %s\n", path.c_str());
        return 1;
    }
    // Lines that are no entry stay in their places, as the server keeps them.
    BlockFileRead file = ParseBlockFile(read.text, now);
    BlockEntries& entries = file.entries;
    size_t before = entries.size();
    // Any entry for the address is removed first. Blocking an address that is already listed
    // therefore replaces its entry with a new start and duration, and the list keeps one entry per
    // address.
    std::erase_if(entries, [&](const BlockEntry& entry) { return entry.address == subject; });
    if (options.command == ProfileCommand::Block) {
        // The parser caps blockSeconds at INT32_MAX, so this cast keeps the value; without it,
        // kNewBlockSeconds applies.
        int32_t seconds = options.blockSeconds ? int32_t(*options.blockSeconds) : kNewBlockSeconds;
        entries.push_back({subject, subject, int32_t(now), seconds});
    } else if (entries.size() == before) {
        std::fprintf(err, "Kx_WebServer: %s is not blocked\n", subject.c_str());
        return 1;
    }
    if (!WriteBlockFile(path, FormatBlockFile(entries, file.unread, now))) {
        TellCannotWrite(err, path);
        return 1;
    }
    if (options.command == ProfileCommand::Block)
        std::fprintf(out, "Blocked %s for %d seconds\n", subject.c_str(),
                     options.blockSeconds ? int(*options.blockSeconds) : int(kNewBlockSeconds));
    else
        std::fprintf(out, "Unblocked %s\n", subject.c_str());
    return 0;
}

}  // namespace

int RunProfileCommand(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    switch (options.command) {
    case ProfileCommand::AddUser:
        return AddUser(options, out, err);
    case ProfileCommand::RemoveUser:
        return RemoveUser(options, out, err);
    case ProfileCommand::Block:
    case ProfileCommand::Unblock:
        return ChangeBlockedList(options, out, err);
    // None does nothing and returns 0.
    case ProfileCommand::None:
        break;
    }
    return 0;
}

void ApplyRunOptions(const CommandLineOptions& options)
{
    // Every field is assigned, empty ones included, so an option not given clears any override an
    // earlier call set.
    RunOverrides& overrides = CommandLineOverrides();
    overrides.port = options.port;
    overrides.bindingIp = options.bindingIp;
    overrides.workingFolder = options.root;
    overrides.captureDevice = options.camera;
    overrides.httpsPort = options.httpsPort;
    overrides.tlsCertificate = options.tlsCertificate;
    overrides.tlsPrivateKey = options.tlsKey;
}

/*
 * Carries out the command-line profile commands that change stored data without running the
 * server. They add or remove a password account and block or unblock an address, report on the
 * given out and err streams, and return 0 or 1. Accounts are read whole, changed in memory and
 * saved back. The blocked list is parsed, changed and replaced in one write. ApplyRunOptions
 * passes the run options on before a server starts.
 */
#include "shell/profile_commands.h"

#include "server/core/blocked_list_file.h"
#include "server/core/server_settings.h"
#include "shell/ip_blocking_checks.h"
#include "shell/password_entry_checks.h"
#include "site/password_db.h"
#include "support/file_store.h"
#include "support/kx_psz.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr std::string_view kPasswordsFile = "Passwords.txt";
constexpr std::string_view kDefaultBlockFile = "Blocked Addresses.txt";

// Echo is off while the terminal is read, and back on however reading ends.
class HiddenInput {
public:
    HiddenInput()
    {
        // When stdin is no terminal, tcgetattr fails and nothing is changed, so the destructor
        // restores nothing.
        hidden_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
        termios quiet = saved_;
        // Only echo is cleared; line input stays, so the password still ends at Enter.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH drops input typed ahead, so nothing typed before the prompt becomes part of
        // the password.
        hidden_ = hidden_ && ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput()
    {
        if (hidden_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }

private:
    termios saved_{};
    bool hidden_ = false;
};

std::optional<std::string> ReadLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    // A CR left by a CRLF line end is dropped.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> AskPassword(std::FILE* err)
{
    // Without a terminal, the password is read once from stdin, with no prompt and no repeat.
    if (!::isatty(STDIN_FILENO))
        return ReadLine();
    std::optional<std::string> first, second;
    {
        HiddenInput hidden;
        std::fputs("Password: ", err);
        first = ReadLine();
        // Echo is off, so the Enter after the first password printed no line break; this one
        // supplies it.
        std::fputs("\nPassword again: ", err);
        second = ReadLine();
        std::fputs("\n", err);
    }
    // End of input on either read is reported the same way as a mismatch.
    if (!first || !second || *first != *second) {
        std::fputs("Kx_WebServer: the two passwords differ\n", err);
        return std::nullopt;
    }
    return first;
}

int AddUser(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    // The password file would drop such a name and the account with it.
    if (TrimEntryField(options.subject) != options.subject) {
        std::fputs("Kx_WebServer: a name cannot begin or end with a blank\n", err);
        return 1;
    }
    // The name has already passed the blank test, so it is stored exactly as given.
    if (!CanStoreAccountName(options.subject)) {
        std::fprintf(err, "Kx_WebServer: %s\n", kAccountNameRefused.data());
        return 1;
    }
    std::optional<std::string> password = AskPassword(err);
    if (!password)
        return 1;
    // An empty password is refused only after it has been asked for, and nothing is written.
    if (password->empty()) {
        std::fputs("Kx_WebServer: an empty password is never accepted; nothing was changed\n", err);
        return 1;
    }
    PasswordDatabase passwords(GetDataFolder() + std::string(kPasswordsFile));
    std::vector<PasswordRow> rows = passwords.Rows();
    PasswordRow row = passwords.NewRow(options.subject, *password);
    // Days become file-time ticks after the row's start, 86400 seconds a day. The cast comes
    // first, so the product is computed in FileTime.
    row.expire = row.start + FileTime(options.days) * 86400 * kFileTimeTicksPerSecond;
    // Names match ignoring case, so adding a name that differs from a stored one only in case
    // changes that account.
    auto same = std::find_if(rows.begin(), rows.end(),
                             [&](const PasswordRow& r) { return EqualsIgnoreCase(r.name, row.name); });
    const bool existed = same != rows.end();
    if (existed) {
        // Only the password and the expiry of the existing row change.
        same->typedPassword = row.typedPassword;
        same->expire = row.expire;
    } else {
        rows.push_back(row);
    }
    if (!passwords.Save(rows, {})) {
        std::fprintf(err, "Kx_WebServer: cannot write %s%s\n", GetDataFolder().c_str(), kPasswordsFile.data());
        return 1;
    }
    std::fprintf(out, "%s user %s, valid for %u days\n", existed ? "Changed" : "Added",
                 row.name.c_str(), options.days);
    return 0;
}

int RemoveUser(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    PasswordDatabase passwords(GetDataFolder() + std::string(kPasswordsFile));
    std::vector<PasswordRow> rows = passwords.Rows();
    size_t before = rows.size();
    // Removal also ignores case, and every matching row goes.
    std::erase_if(rows, [&](const PasswordRow& row) { return EqualsIgnoreCase(row.name, options.subject); });
    // When no row is removed, the user does not exist and nothing is written.
    if (rows.size() == before) {
        std::fprintf(err, "Kx_WebServer: there is no user %s\n", options.subject.c_str());
        return 1;
    }
    if (!passwords.Save(rows, {options.subject})) {
        std::fprintf(err, "Kx_WebServer: cannot write %s%s\n", GetDataFolder().c_str(), kPasswordsFile.data());
        return 1;
    }
    std::fprintf(out, "Removed user %s\n", options.subject.c_str());
    return 0;
}

std::string BlockFilePath()
{
    std::string name(kDefaultBlockFile);
    // The HostBlockFile setting, when present, replaces the default file name; either name lies in
    // the data folder.
    ServerRegistry().GetEntry("HostBlockFile", name);
    return GetDataFolder() + name;
}

// The blocked list is replaced whole and at once, so that a running server
// reads either the old list or the new one.
int ChangeBlockedList(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    // An entry made by a typo would match no client at all.
    if (options.command == ProfileCommand::Block && BlockableAddress(options.subject) != options.subject) {
        // The address is refused when BlockableAddress would change it in any way.
        std::fprintf(err, "Kx_WebServer: %s\n", kBlockAddressRefused.data());
        return 1;
    }
    const std::string path = BlockFilePath();
    // One time serves the parse, the new entry and the formatting, so all three agree.
    const time_t now = std::time(nullptr);
    FileRead read = ReadWholeFile(path);
    // Only a failed read stops the command; any other status goes on with the text read.
    if (read.status == ReadStatus::Failed) {
        std::fprintf(err, "Kx_WebServer: cannot read %s\n", path.c_str());
        return 1;
    }
    BlockEntries entries = ParseBlockText(read.text, now);
    size_t before = entries.size();
    // Any entry for the address goes first, so blocking it again restarts its time rather than
    // adding a second entry.
    std::erase_if(entries, [&](const BlockEntry& entry) { return entry.address == options.subject; });
    if (options.command == ProfileCommand::Block) {
        // Without a given duration, kNewBlockSeconds is used, and the block starts now.
        int32_t seconds = options.blockSeconds ? int32_t(*options.blockSeconds) : kNewBlockSeconds;
        entries.push_back({options.subject, options.subject, int32_t(now), seconds});
    } else if (entries.size() == before) {
        std::fprintf(err, "Kx_WebServer: %s is not blocked\n", options.subject.c_str());
        return 1;
    }
    if (!ReplaceFile(path, FormatBlockText(entries, now))) {
        std::fprintf(err, "Kx_WebServer: cannot write %s\n", path.c_str());
        return 1;
    }
    // The message repeats the duration chosen above.
    if (options.command == ProfileCommand::Block)
        std::fprintf(out, "Blocked %s for %d seconds\n", options.subject.c_str(),
                     options.blockSeconds ? int(*options.blockSeconds) : int(kNewBlockSeconds));
    else
        std::fprintf(out, "Unblocked %s\n", options.subject.c_str());
    return 0;
}

}  // namespace

int RunProfileCommand(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    // None does nothing and returns 0.
    switch (options.command) {
    case ProfileCommand::AddUser:
        return AddUser(options, out, err);
    case ProfileCommand::RemoveUser:
        return RemoveUser(options, out, err);
    case ProfileCommand::Block:
    case ProfileCommand::Unblock:
        return ChangeBlockedList(options, out, err);
    case ProfileCommand::None:
        break;
    }
    return 0;
}

void ApplyRunOptions(const CommandLineOptions& options)
{
    // Port, binding address and root become overrides for this run. The camera choice is written
    // into the server's stored settings.
    RunOverrides& overrides = CommandLineOverrides();
    overrides.port = options.port;
    overrides.bindingIp = options.bindingIp;
    overrides.workingFolder = options.root;
    if (options.camera)
        ServerRegistry().PutEntry("CaptureDevice", *options.camera);
}

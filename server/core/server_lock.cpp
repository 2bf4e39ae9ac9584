/*
 * Claims the profile's lock file, which sits beside the settings file, and keeps a note in it: the
 * process id on the first line, then one listening address a line. Claim makes the lock's folder
 * owner-only and takes the lock, then writes a note with no addresses yet; NoteAddresses rewrites
 * that note each time the addresses change. When another process holds the lock, its note becomes
 * the message naming that server.
 */
#include "server/core/server_lock.h"

#include "settings/profile_folders.h"
#include "settings/server_settings.h"
#include "settings/settings_store.h"
#include "support/files.h"

#include <unistd.h>

#include <cstring>
#include <sstream>

namespace {

constexpr mode_t kOwnerOnly = 0700;

// The note: the process id on the first line, then one address a line.
std::string NoteText(const std::vector<std::string>& urls)
{
    std::string note = std::to_string(::getpid()) + "\n";
    for (const std::string& url : urls)
        note += url + "\n";
    return note;
}

std::string RunningServerText(const std::string& note)
{
    std::istringstream lines(note);
    std::string process;
    std::getline(lines, process);
    std::string addresses;
    for (std::string url; std::getline(lines, url);)
        if (!url.empty())
            addresses += (addresses.empty() ? "" : ", ") + url;
    std::string text = "A server already runs on this profile (" + profile::SettingsFilePath() + "): ";
    text += process.empty() ? "a process that has not said which" : "process " + process;
    text += addresses.empty() ? ", not listening yet" : ", listening at " + addresses;
    return text + ".\nUse that one, stop it first, or start this one on a profile of its own (KX_HOME=FOLDER).";
}

}  // namespace

std::string ServerLockPath()
{
    return std::string(ExtractDirectory(profile::SettingsFilePath())) + "Kx_WebServer.lock";
}

std::optional<std::string> ServerLock::Claim()
{
    // A second claim from the holder is a success that takes nothing again.
    if (lock_.held())
        return std::nullopt;
    const std::string path = ServerLockPath();
    MakeDirectories(std::string(ExtractDirectory(path)), kOwnerOnly);
    ProcessLock::Attempt attempt = lock_.Take(path);
    switch (attempt.outcome) {
    case ProcessLock::Outcome::Taken:
        lock_.WriteNote(NoteText({}));
        return std::nullopt;
    case ProcessLock::Outcome::HeldElsewhere:
        return RunningServerText(attempt.holderNote);
    case ProcessLock::Outcome::Failed:
        // The lock could not be made at all: the claim still counts as won and the server runs
        // unguarded, with the problem shown among the settings problems.
        NoteSettingsProblem("Cannot make the lock file " + path + ": " + std::strerror(attempt.error) +
                            "; a second server on this profile would not be stopped");
        break;
    }
    return std::nullopt;
}

void ServerLock::NoteAddresses(const std::vector<std::string>& urls)
{
    lock_.WriteNote(NoteText(urls));
}

// Settings store: typed values under a key path, kept in one human-editable
// text file in the registry export format ("registry.reg" in the profile).
//
//   [HKEY_LOCAL_MACHINE\Software\MorvaneUtilities\WebServer]
//   "Port"=dword:00000050
//   "BindingIp"="127.0.0.1"
//
// Every call sees the file as it is on disk: the parsed file is cached and
// re-read when its identity (inode, size, modification time) changes, checked
// at most once per second so that per-request reads stay cheap. Writes take
// an flock on a companion lock file (the other program shares the file),
// re-read, change one value and replace the file atomically (temporary file,
// fsync, rename). Lines that cannot be read are kept as they stand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class SettingsStore {
public:
    enum class Hive { LocalMachine, CurrentUser };

    // What the file holds for a name, and on which line.
    enum class EntryState { Found, Missing, WrongType, Unreadable };
    struct EntryRead {
        EntryState state = EntryState::Missing;
        size_t lineNumber = 0;
        std::string asWritten;  // Unreadable: the data after "=" as it stands
    };

    // A key of the profile's settings file.
    explicit SettingsStore(std::string_view keyPath, Hive hive = Hive::LocalMachine);
    // A key of another file in the same format: a window's values kept
    // apart from any profile (a test's).
    static SettingsStore InFile(std::string filePath, std::string_view keyPath);

    // Another store on the same hive whose key path is this one's, "\" and name.
    SettingsStore SubKey(std::string_view name) const;

    // True when the value exists with that type; otherwise `value` is untouched.
    bool GetEntry(std::string_view name, uint32_t& value) const;
    bool GetEntry(std::string_view name, std::string& value) const;
    // As GetEntry, telling a missing value from one of another type or one
    // that cannot be read.
    EntryRead ReadEntry(std::string_view name, uint32_t& value) const;
    EntryRead ReadEntry(std::string_view name, std::string& value) const;
    // Creates key and value, or replaces the value. False when the file
    // could not be written (the caller's in-memory value stays valid).
    bool PutEntry(std::string_view name, uint32_t value);
    bool PutEntry(std::string_view name, std::string_view value);
    // True for a value that can be read, of either type.
    bool ExistEntry(std::string_view name) const;
    bool DeleteEntry(std::string_view name);

    const std::string& KeyPath() const { return fullKey_; }
    // The file the store reads and writes.
    std::string FilePath() const;

    // Why the profile's settings file is not read as one, as a sentence
    // naming the file; empty while it is read.
    static std::string SettingsFileProblem();

private:
    std::string fullKey_;   // e.g. "HKEY_LOCAL_MACHINE\Software\MorvaneUtilities\WebServer"
    std::string filePath_;  // empty: the profile's settings file, wherever KX_HOME puts it now
};

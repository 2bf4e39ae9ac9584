// The file behind SettingsStore, in the registry export text format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\MorvaneUtilities\WebServer]
//   "Port"=dword:00000050
//   "BindingIp"="127.0.0.1"
//
// The file is people's to edit, so it is held as the lines it has: a rewrite
// changes the one line it must and keeps every other line byte for byte,
// including comments and lines it cannot read. Key and value names compare
// ignoring ASCII case; of two equal names in a key, the later one counts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A larger file is not read: no one writes settings that long by hand, and
// a link to an endless device must not be read until memory runs out.
inline constexpr size_t kMaxSettingsFileBytes = 1024 * 1024;

// Why a file is not read as settings. Its values then read as missing, and
// nothing is ever written to it, so that it stays as its owner left it.
enum class SettingsFileFault {
    None,
    TooBig,    // over kMaxSettingsFileBytes
    NotAFile,  // a device, a FIFO, a folder
    Utf16,     // begins with a UTF-16 byte-order mark, as exported settings do
    NotText,   // holds a NUL or another control byte than tab, CR and LF
};

struct SettingsValue {
    // Unreadable: a value line whose name can be read but whose data cannot
    // (`"Port"=19083`, `"Port"=hex:50`, a text without its closing quote).
    enum class Type { Dword, String, Unreadable };

    Type type = Type::Dword;
    uint32_t dword = 0;
    std::string text;
    size_t lineNumber = 0;  // in the file, from 1; 0 for a value not read from one
};

class SettingsDocument {
public:
    static SettingsDocument Parse(std::string_view fileText);
    // An empty document standing for a file that is not read.
    static SettingsDocument Refused(SettingsFileFault fault);
    std::string Serialize() const;
    SettingsFileFault fault() const { return fault_; }

    // The value that counts for `name` in `key`, or nullptr.
    const SettingsValue* Find(std::string_view key, std::string_view name) const;
    // False, and nothing changed, when a name or the text holds a line break
    // (the format has no way to write one).
    bool Put(std::string_view key, std::string_view name, const SettingsValue& value);
    // Removes every line of `name` in `key`; false when there was none.
    bool Remove(std::string_view key, std::string_view name);

private:
    enum class LineKind { Other, Header, Value };

    struct Line {
        std::string text;  // as written, without its line end
        std::string eol;   // "\n", "\r\n", or "" for a last line without one
        LineKind kind = LineKind::Other;
        std::string key;      // Header: its key; Value: the key of its section
        std::string name;     // Value only
        SettingsValue value;  // Value only
    };

    static Line PlainLine(std::string text, std::string eol);
    static Line ParseLine(std::string text, std::string eol, const std::string& sectionKey);
    Line MakeValueLine(std::string_view key, std::string_view name, const SettingsValue& value) const;
    size_t EndOfSection(std::string_view key) const;
    void InsertLine(size_t at, Line line);
    void AppendSection(std::string_view key, Line valueLine);
    void Reindex();

    SettingsFileFault fault_ = SettingsFileFault::None;
    std::string bom_;         // a UTF-8 byte order mark some editors add, kept
    std::string eol_ = "\n";  // the line end of new lines: the file's first one
    std::vector<Line> lines_;
    std::unordered_map<std::string, size_t> index_;  // folded "key\nname" -> line
};

// The parsed settings file at `path` (empty when there is none), through a
// process-wide cache re-validated by the file's identity at most once a second.
std::shared_ptr<const SettingsDocument> LoadSettingsFile(const std::string& path);

// Under an exclusive lock: re-reads the file, applies `change`, and replaces
// the file atomically when `change` returns true. False when `change` declined,
// the file is not read as settings, or anything failed; the file and the
// cache are then as they were.
bool ModifySettingsFile(const std::string& path, const std::function<bool(SettingsDocument&)>& change);

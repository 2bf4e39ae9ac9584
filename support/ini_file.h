// Initialization files as the profile services keep them:
//
//   [guest]
//   pw=...
//   times=...
//
// Section names and keys compare ignoring ASCII case; of two sections (or
// two keys in a section) with one name, the first counts. The file is held
// as the lines it has, so a write changes only the lines it must and keeps
// comments, unknown keys and unreadable lines byte for byte.
#pragma once

#include "support/file_store.h"
#include "support/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniDocument {
public:
    static IniDocument Parse(std::string_view text);
    std::string Serialize() const;

    std::optional<std::string_view> Get(std::string_view section, std::string_view key) const;
    // Sets the key, adding it (or its section, at the end) when missing.
    // False, with nothing changed, when the names or the value cannot be
    // written as one line of the format (see CanNameSection).
    bool Put(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of that name with all its lines; false when none.
    bool RemoveSection(std::string_view section);
    // Section names in file order, each name once.
    std::vector<std::string> SectionNames() const;

    // A section name the format can hold: not empty, on one line, no "]",
    // and not starting with ";" (which reads as a comment).
    static bool CanNameSection(std::string_view name);

private:
    enum class LineKind { Other, Header, Entry };

    struct Line {
        std::string text;  // as written, without its line end
        std::string eol;   // "\r\n", "\n", or "" for a last line without one
        LineKind kind = LineKind::Other;
        std::string name;    // Header: the section name; Entry: the key
        size_t valueAt = 0;  // Entry: where the value starts in `text`
    };

    static Line ReadLine(std::string text, std::string eol);
    std::optional<size_t> FindHeader(std::string_view section) const;
    // One past the section's last line.
    size_t EndOfSection(size_t header) const;
    std::optional<size_t> FindEntry(size_t header, std::string_view key) const;

    std::string bom_;           // a UTF-8 byte order mark some editors add, kept
    std::string eol_ = "\r\n";  // the line end of new lines: the file's first one
    std::vector<Line> lines_;
};

// One initialization file on disk with its parsed copy, re-read only when
// the file changes.
class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // Brings the copy up to date with the file; true when the file was read
    // anew (first use, or changed since it was last read or written here).
    // A missing or unreadable file reads as empty.
    bool Refresh();
    const IniDocument& document() const { return document_; }
    IniDocument& document() { return document_; }

    // Replaces the file with the document, durably.
    bool Save();
    // Writes the document's changes at once but cheaply: when only bytes
    // changed, not the length, and nobody else has touched the file, they are
    // overwritten in place; otherwise the file is replaced as by Save.
    bool SaveChanges();

private:
    bool OverwriteChangedBytes(const std::string& text);

    std::string path_;
    IniDocument document_;
    std::string onDisk_;  // the file's text as last read or written here
    FileIdentity identity_ = kNoFile;
    mode_t mode_ = kPrivateFileMode;
    bool loaded_ = false;
    UniqueFd writer_;  // kept for in-place writes while the file stays the same
};

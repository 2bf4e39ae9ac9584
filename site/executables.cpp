/*
 * Keeps the names in the scripts folder, each with a run-as-program flag, loaded from and saved to
 * a text file of "true name" and "false name" lines. Read keeps the first of any names that are
 * equal ignoring case and still exist in the folder. It then adds every folder entry not yet
 * listed, as not runnable. Write drops names that no longer exist, and Find looks a request path
 * up ignoring case.
 */
#include "site/executables.h"

#include "site/line_pieces.h"
#include "support/file_store.h"
#include "support/path_lookup.h"
#include "support/text.h"

#include <algorithm>

namespace {

// Executables.txt lines are read in pieces of at most this many characters.
constexpr size_t kLinePieceChars = 387;

// "flag name": the name is everything after the first blank, as written.
std::optional<ExecutableRecord> ParseExecutableLine(std::string_view piece)
{
    std::string_view line = TrimView(piece);
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    // Any flag other than "true" in any case, such as "yes", reads as not runnable.
    bool runnable = EqualsIgnoreCase(TrimView(line.substr(0, blank)), "true");
    // Everything after the first blank is kept, so "true my tool.exe" names "my tool.exe".
    return ExecutableRecord{std::string(line.substr(blank + 1)), runnable ? 1u : 0u};
}

bool NamesSomething(const std::string& scriptsFolder, std::string_view name)
{
    // Empty names, "." and ".." are refused before the folder is searched.
    return !name.empty() && name != "." && name != ".." && FindNameIgnoringCase(scriptsFolder, name);
}

}  // namespace

void ExecutableList::Read(const std::string& path, const std::string& scriptsFolder)
{
    // Read replaces the whole list; when the file is not read successfully, only the folder's
    // entries remain.
    entries_.clear();
    FileRead file = ReadWholeFile(path);
    if (file.status == ReadStatus::Ok) {
        for (std::string_view piece : LinePieces(file.text, kLinePieceChars)) {
            std::optional<ExecutableRecord> entry = ParseExecutableLine(piece);
            if (entry && !Holds(entry->name) && NamesSomething(scriptsFolder, entry->name))
                entries_.push_back(std::move(*entry));
        }
    }
    for (std::string& name : FolderEntries(scriptsFolder)) {
        if (!Holds(name))
            entries_.push_back({std::move(name), 0});
    }
}

bool ExecutableList::Write(const std::string& path, const std::string& scriptsFolder) const
{
    std::string text;
    for (const ExecutableRecord& entry : entries_) {
        if (NamesSomething(scriptsFolder, entry.name))
            text += (entry.runAsProgram ? "true " : "false ") + entry.name + "\r\n";
    }
    return ReplaceFile(path, text).has_value();
}

bool ExecutableList::Holds(std::string_view name) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const ExecutableRecord& entry) { return EqualsIgnoreCase(entry.name, name); });
}

std::optional<ExecutableRecord> ExecutableList::Find(std::string_view remainder) const
{
    // One leading slash is dropped, so "/upcatch.exe" finds the entry "upcatch.exe".
    if (remainder.starts_with('/'))
        remainder.remove_prefix(1);
    for (const ExecutableRecord& entry : entries_)
        if (EqualsIgnoreCase(entry.name, remainder))
            return entry;
    return std::nullopt;
}

void ExecutableList::Toggle(std::string_view name)
{
    // Toggle matches the case exactly, unlike Holds and Find, and flips every entry with that
    // name.
    for (ExecutableRecord& entry : entries_)
        if (entry.name == name)
            entry.runAsProgram = entry.runAsProgram ? 0 : 1;
}

/*
 * Keeps the additional shares in memory and moves them to and from a text file of
 * "name;flag;folder" lines. Read parses each line piece into a record that MakeShare normalizes,
 * dropping duplicates and folders that do not exist. Write emits only the records whose folder
 * still exists. Find maps a request path to the first share whose name prefixes it. The dialog
 * calls InputProblem, MakeShare and Conflict in that order before Append, which checks nothing
 * itself.
 */
#include "site/shares.h"

#include "site/line_pieces.h"
#include "support/file_store.h"
#include "support/files.h"
#include "support/text.h"

#include <algorithm>

namespace {

// Folders.txt lines are read in pieces of at most this many characters.
constexpr size_t kLinePieceChars = 647;
// A share name containing any of these characters is rejected. The ";" among them keeps a name
// from splitting its line in the file.
constexpr std::string_view kIllegalNameChars = "`'\"!@#$^&?\t;";

std::string WithFinalSlash(std::string_view text)
{
    std::string out(text);
    if (!out.ends_with('/'))
        out.push_back('/');
    return out;
}

// "name;flag;folder"; nothing for a line without two ";".
std::optional<FolderRecord> ParseShareLine(std::string_view piece)
{
    std::string_view line = TrimView(piece);
    size_t first = line.find(';');
    // With no first ";" the npos carries through, so a line with zero or one ";" is rejected at
    // the next test. Anything after a third ";" stays in the folder part.
    size_t second = first == std::string_view::npos ? first : line.find(';', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    // Only a flag equal to "true", in any case, protects the share; any other text, such as "1",
    // counts as unprotected.
    std::string_view flag = line.substr(first + 1, second - first - 1);
    return ShareList::MakeShare(TrimView(line.substr(0, first)), TrimView(line.substr(second + 1)),
                                EqualsIgnoreCase(flag, "true"));
}

}  // namespace

void ShareList::Read(const std::string& path)
{
    // The list is cleared first, so a missing or unreadable file leaves it empty rather than
    // unchanged.
    records_.clear();
    FileRead file = ReadWholeFile(path);
    if (file.status != ReadStatus::Ok)
        return;
    for (std::string_view piece : LinePieces(file.text, kLinePieceChars)) {
        std::optional<FolderRecord> share = ParseShareLine(piece);
        // Duplicates are checked against the records kept so far, so the first line with a given
        // name or folder wins.
        if (share && !Holds(*share) && IsDirectory(share->folder))
            records_.push_back(std::move(*share));
    }
}

bool ShareList::Write(const std::string& path) const
{
    std::string text;
    for (const FolderRecord& share : records_) {
        if (IsDirectory(share.folder))
            text += share.name + ";" + (share.isProtected ? "true" : "false") + ";" + share.folder + "\r\n";
    }
    return ReplaceFile(path, text).has_value();
}

bool ShareList::Holds(const FolderRecord& share) const
{
    return std::any_of(records_.begin(), records_.end(), [&](const FolderRecord& listed) {
        return EqualsIgnoreCase(listed.name, share.name) || EqualsIgnoreCase(listed.folder, share.folder);
    });
}

std::optional<ShareList::Match> ShareList::Find(std::string_view lookupPath) const
{
    std::string path = WithFinalSlash(lookupPath);
    for (const FolderRecord& share : records_) {
        // The compare uses the path with a final "/", so "pics" and "pics/a.jpg" both match the
        // share "pics/" while "picsx" does not. The first listed match wins, not the longest.
        if (StartsWithIgnoreCase(path, share.name)) {
            // For "pics/a.jpg" and the name "pics/", the remainder is "a.jpg". For "pics", the
            // name is longer than the path, so the remainder is empty.
            std::string_view rest = share.name.size() < lookupPath.size() ? lookupPath.substr(share.name.size())
                                                                          : std::string_view();
            return Match{&share, rest};
        }
    }
    return std::nullopt;
}

std::optional<std::string> ShareList::InputProblem(std::string_view name, std::string_view folder)
{
    if (name.empty())
        return "You Must Enter A Share Name";
    // With the limit of 63, the message reads "Less Than 64".
    if (name.size() > kMaxShareNameChars)
        return "Share Name Length Must\nBe Less Than " + std::to_string(kMaxShareNameChars + 1) + " Characters";
    if (name.find_first_of(kIllegalNameChars) != std::string_view::npos)
        return "Share Name Has Illegal Characters";
    if (folder.empty())
        return "You Must Enter A Folder Name";
    if (!IsDirectory(std::string(folder)))
        return "You Must Enter A Valid Folder Name";
    return std::nullopt;
}

FolderRecord ShareList::MakeShare(std::string_view name, std::string_view folder, bool isProtected)
{
    // Both parts gain a final "/" here. Find and Conflict rely on this when they compare prefixes.
    return {WithFinalSlash(name), WithFinalSlash(folder), isProtected ? 1u : 0u, FolderKind::Additional};
}

std::optional<std::string> ShareList::Conflict(const FolderRecord& share, std::string_view workingFolder) const
{
    std::string folder = AsciiUppered(share.folder);
    if (folder == AsciiUppered(WithFinalSlash(workingFolder)))
        return "Folder\n" + share.folder + "\nexists as\n" + std::string(workingFolder);
    for (const FolderRecord& listed : records_) {
        if (AsciiUppered(listed.name) == AsciiUppered(share.name))
            return "Mapping Name\n" + share.name + "\nexists as\n" + listed.name;
        // The listed folder is tested against the new folder as a prefix, so adding "/a/" is
        // refused while "/a/b/" is listed. For each listed record, the name test runs before this
        // one.
        if (AsciiUppered(listed.folder).starts_with(folder))
            return "Folder\n" + listed.folder + "\nIs already included with\n" + share.folder;
    }
    return std::nullopt;
}

bool ShareList::Delete(std::string_view name)
{
    // The match is exact and case-sensitive, unlike the case-blind duplicate checks in Read and
    // Conflict.
    auto found = std::find_if(records_.begin(), records_.end(),
                              [&](const FolderRecord& share) { return share.name == name; });
    if (found == records_.end())
        return false;
    records_.erase(found);
    return true;
}

bool ShareList::ToggleProtection(std::string_view name)
{
    for (FolderRecord& share : records_) {
        if (share.name == name) {
            share.isProtected = share.isProtected ? 0 : 1;
            return true;
        }
    }
    return false;
}

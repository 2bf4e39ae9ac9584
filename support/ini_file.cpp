/*
 * Edits INI text while keeping every untouched byte. Parse splits the text into lines that each
 * keep their own line end and sorts them into headers, entries and other lines; Serialize joins
 * them back unchanged. Lookups ignore case and use the first matching header. IniFile pairs a
 * document with its file: Refresh rereads only when the file's identity has changed. SaveChanges
 * overwrites only the changed bytes when the size is the same and the file is still the version
 * last read, and otherwise replaces the whole file.
 */
#include "support/ini_file.h"

#include "support/files.h"
#include "support/text.h"
#include "support/text_lines.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::string_view kLineBlanks = " \t";

bool CanNameKey(std::string_view key)
{
    // A key is refused when reading it back would give something else: blanks around it are
    // trimmed, "=" would split it, and a leading "[" or ";" would read as a header or comment.
    return !key.empty() && TrimView(key, kLineBlanks) == key && !HasLineBreak(key) &&
           key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';';
}

}  // namespace

// ---- the document ----------------------------------------------------------

IniDocument IniDocument::Parse(std::string_view text)
{
    IniDocument document;
    document.bom_ = TakeByteOrderMark(text);
    bool eolSeen = false;
    std::string_view line, eol;
    while (TakeLine(text, line, eol)) {
        if (!eolSeen && !eol.empty()) {
            // The first line end met becomes the one used for added lines; a text with no line end
            // keeps eol_'s initial value.
            document.eol_ = eol;
            eolSeen = true;
        }
        document.lines_.push_back(ReadLine(std::string(line), std::string(eol)));
    }
    return document;
}

IniDocument::Line IniDocument::ReadLine(std::string text, std::string eol)
{
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    std::string_view trimmed = TrimView(line.text, kLineBlanks);
    // The header test comes first, so "[a=b]" is a header. The name runs to the first "]" or, when
    // there is none, to the end of the line.
    if (trimmed.starts_with('[')) {
        std::string_view name = trimmed.substr(1);
        name = name.substr(0, name.find(']'));
        line.kind = LineKind::Header;
        line.name = TrimView(name, kLineBlanks);
        return line;
    }
    size_t equals = line.text.find('=');
    if (trimmed.starts_with(';') || equals == std::string::npos)
        return line;
    std::string_view key = TrimView(std::string_view(line.text).substr(0, equals), kLineBlanks);
    if (key.empty())
        return line;
    line.kind = LineKind::Entry;
    line.name = key;
    size_t value = line.text.find_first_not_of(kLineBlanks, equals + 1);
    // valueAt is where the value starts, after the "=" and its blanks: for "Port = 80" it is 7, so
    // Put keeps "Port = " and replaces only "80".
    line.valueAt = value == std::string::npos ? line.text.size() : value;
    return line;
}

std::string IniDocument::Serialize() const
{
    std::string text = bom_;
    for (const Line& line : lines_)
        text.append(line.text).append(line.eol);
    return text;
}

std::optional<size_t> IniDocument::FindHeader(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == LineKind::Header && EqualsIgnoreCase(lines_[i].name, section))
            return i;
    return std::nullopt;
}

size_t IniDocument::EndOfSection(size_t header) const
{
    size_t end = header + 1;
    while (end < lines_.size() && lines_[end].kind != LineKind::Header)
        ++end;
    return end;
}

std::optional<size_t> IniDocument::FindEntry(size_t header, std::string_view key) const
{
    for (size_t i = header + 1, end = EndOfSection(header); i < end; ++i)
        if (lines_[i].kind == LineKind::Entry && EqualsIgnoreCase(lines_[i].name, key))
            return i;
    return std::nullopt;
}

std::optional<std::string_view> IniDocument::Get(std::string_view section, std::string_view key) const
{
    std::optional<size_t> header = FindHeader(section);
    if (!header)
        return std::nullopt;
    std::optional<size_t> entry = FindEntry(*header, key);
    if (!entry)
        return std::nullopt;
    const Line& line = lines_[*entry];
    return TrimView(std::string_view(line.text).substr(line.valueAt), kLineBlanks);
}

bool IniDocument::CanNameSection(std::string_view name)
{
    return !name.empty() && TrimView(name, kLineBlanks) == name && !HasLineBreak(name) &&
           name.find(']') == std::string_view::npos && name.front() != ';';
}

bool IniDocument::Put(std::string_view section, std::string_view key, std::string_view value)
{
    if (!CanNameSection(section) || !CanNameKey(key) || HasLineBreak(value))
        return false;
    std::string entryText = std::string(key) + "=" + std::string(value);
    // A new line goes after a line that has its line end.
    auto endLineBefore = [this](size_t at) {
        // When the last line has no line end, it gets one here; otherwise it and the inserted line
        // would join.
        if (at > 0 && lines_[at - 1].eol.empty())
            lines_[at - 1].eol = eol_;
    };

    std::optional<size_t> header = FindHeader(section);
    if (!header) {
        endLineBefore(lines_.size());
        // A missing section is added at the end, with its header and the entry.
        lines_.push_back(ReadLine("[" + std::string(section) + "]", eol_));
        lines_.push_back(ReadLine(std::move(entryText), eol_));
        return true;
    }
    if (std::optional<size_t> entry = FindEntry(*header, key)) {
        Line& line = lines_[*entry];
        line = ReadLine(line.text.substr(0, line.valueAt) + std::string(value), std::move(line.eol));
        return true;
    }
    size_t at = *header + 1;
    // A new key goes after the section's last entry, before any trailing comments or blank lines,
    // or straight after the header when the section has no entries.
    for (size_t i = at, end = EndOfSection(*header); i < end; ++i)
        if (lines_[i].kind == LineKind::Entry)
            at = i + 1;
    endLineBefore(at);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), ReadLine(std::move(entryText), eol_));
    return true;
}

bool IniDocument::RemoveSection(std::string_view section)
{
    bool removed = false;
    // Every header with this name is removed together with its lines, not only the first.
    while (std::optional<size_t> header = FindHeader(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(EndOfSection(*header)));
        removed = true;
    }
    return removed;
}

std::vector<std::string> IniDocument::SectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != LineKind::Header)
            continue;
        bool known = false;
        for (const std::string& name : names)
            known = known || EqualsIgnoreCase(name, line.name);
        if (!known)
            names.push_back(line.name);
    }
    return names;
}

// ---- the file --------------------------------------------------------------

bool IniFile::Refresh()
{
    if (loaded_ && CurrentIdentity(path_) == identity_)
        return false;
    FileRead read = ReadWholeFile(path_);
    if (read.status != ReadStatus::Ok)
        read = {};  // unreadable reads as empty; its identity stays "none"
    document_ = IniDocument::Parse(read.text);
    onDisk_ = std::move(read.text);
    identity_ = read.identity;
    mode_ = read.mode;
    loaded_ = true;
    // The kept write descriptor may belong to a file that has since been replaced, so it is
    // dropped.
    writer_.reset();
    return true;
}

bool IniFile::Save()
{
    std::string text = document_.Serialize();
    if (!MakeFolders(std::string(ExtractDirectory(path_))))
        return false;
    std::optional<FileIdentity> written = ReplaceFile(path_, text, mode_);
    if (!written)
        return false;
    // ReplaceFile put a new inode at the path, so the old descriptor no longer reaches the file.
    writer_.reset();
    // Recording the written identity lets the next Refresh skip rereading this write.
    identity_ = *written;
    onDisk_ = std::move(text);
    return true;
}

bool IniFile::SaveChanges()
{
    std::string text = document_.Serialize();
    if (loaded_ && text == onDisk_)
        return true;
    // Writing in place needs equal lengths and a file unchanged since it was last read or written;
    // otherwise, or if the overwrite fails, the whole file is replaced.
    bool inPlace = loaded_ && identity_ != kNoFile && text.size() == onDisk_.size() &&
                   CurrentIdentity(path_) == identity_;
    if (inPlace && OverwriteChangedBytes(text))
        return true;
    return Save();
}

bool IniFile::OverwriteChangedBytes(const std::string& text)
{
    size_t first = 0;
    // The texts differ and have equal length, so both scans stop inside them. With "b=2" on disk
    // and "b=3" in memory, first and last are both 2, and one byte is written.
    while (text[first] == onDisk_[first])
        ++first;
    size_t last = text.size() - 1;
    while (text[last] == onDisk_[last])
        --last;
    if (!writer_)
        writer_.reset(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
    if (!writer_)
        return false;
    std::string_view span = std::string_view(text).substr(first, last - first + 1);
    for (auto at = static_cast<off_t>(first); !span.empty();) {
        // pwrite writes at an offset; it is retried on EINTR and continues after a short write.
        ssize_t put = ::pwrite(writer_.get(), span.data(), span.size(), at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        span.remove_prefix(static_cast<size_t>(put));
        at += put;
    }
    struct stat st;
    if (::fstat(writer_.get(), &st) != 0)
        return false;
    // fstat picks up the new mtime, so the identity matches what CurrentIdentity reports next.
    identity_ = IdentityOf(st);
    onDisk_ = text;
    return true;
}

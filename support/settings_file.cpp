#include "support/settings_file.h"

#include "support/file_lock.h"
#include "support/file_store.h"
#include "support/files.h"
#include "support/text_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

constexpr std::string_view kFirstLine = "Windows Registry Editor Version 5.00";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr size_t kMaxDwordDigits = 8;
constexpr auto kRecheckInterval = std::chrono::seconds(1);

// ---- text ------------------------------------------------------------------

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && EqualsIgnoringCase(text.substr(0, head.size()), head);
}

std::string_view TrimBlanks(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string IndexKey(std::string_view key, std::string_view name)
{
    std::string out;
    out.reserve(key.size() + 1 + name.size());
    for (char c : key)
        out.push_back(FoldCase(c));
    out.push_back('\n');  // cannot occur in a key or a name: both sit on one line
    for (char c : name)
        out.push_back(FoldCase(c));
    return out;
}

// Takes a quoted text ("...", with \\ and \" inside) off the front of `in`.
// A backslash before any other character is read as itself, as people write
// paths by hand.
std::optional<std::string> TakeQuoted(std::string_view& in)
{
    if (!in.starts_with('"'))
        return std::nullopt;
    std::string out;
    for (size_t i = 1; i < in.size(); ++i) {
        char c = in[i];
        if (c == '"') {
            in.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < in.size() && (in[i + 1] == '\\' || in[i + 1] == '"'))
            c = in[++i];
        out.push_back(c);
    }
    return std::nullopt;  // no closing quote
}

std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::optional<uint32_t> ParseHexDword(std::string_view digits)
{
    if (digits.empty() || digits.size() > kMaxDwordDigits)
        return std::nullopt;
    uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::string FormatHexDword(uint32_t value)
{
    char digits[kMaxDwordDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    return digits;
}

// The data after "=": `dword:0000001f` or `"text"`; anything else (hex:, -,
// a bare number) is kept in the file but cannot be read.
SettingsValue ParseValueData(std::string_view in)
{
    SettingsValue unreadable{SettingsValue::Type::Unreadable, 0, std::string(in)};
    if (in.starts_with('"')) {
        std::optional<std::string> text = TakeQuoted(in);
        if (!text || !in.empty())
            return unreadable;
        return {SettingsValue::Type::String, 0, std::move(*text)};
    }
    if (StartsWithIgnoringCase(in, kDwordPrefix)) {
        std::optional<uint32_t> number = ParseHexDword(TrimBlanks(in.substr(kDwordPrefix.size())));
        if (number)
            return {SettingsValue::Type::Dword, *number, {}};
    }
    return unreadable;
}

// `"Name"=data`, the line already trimmed. False when it names no value.
bool ParseValueText(std::string_view in, std::string& name, SettingsValue& value)
{
    std::optional<std::string> quotedName = TakeQuoted(in);
    if (!quotedName)
        return false;
    in = TrimBlanks(in);
    if (!in.starts_with('='))
        return false;
    value = ParseValueData(TrimBlanks(in.substr(1)));
    name = std::move(*quotedName);
    return true;
}

}  // namespace

// ---- the document ----------------------------------------------------------

SettingsDocument SettingsDocument::Parse(std::string_view fileText)
{
    SettingsDocument document;
    document.bom_ = TakeByteOrderMark(fileText);
    bool sawLineEnd = false;
    std::string sectionKey;
    std::string_view text, eol;
    while (TakeLine(fileText, text, eol)) {
        if (!sawLineEnd && !eol.empty()) {
            document.eol_ = eol;
            sawLineEnd = true;
        }
        Line line = ParseLine(std::string(text), std::string(eol), sectionKey);
        if (line.kind == LineKind::Header)
            sectionKey = line.key;
        document.lines_.push_back(std::move(line));
    }
    document.Reindex();
    return document;
}

SettingsDocument SettingsDocument::Refused(SettingsFileFault fault)
{
    SettingsDocument document;
    document.fault_ = fault;
    return document;
}

SettingsDocument::Line SettingsDocument::PlainLine(std::string text, std::string eol)
{
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    return line;
}

SettingsDocument::Line SettingsDocument::ParseLine(std::string text, std::string eol, const std::string& sectionKey)
{
    Line line = PlainLine(std::move(text), std::move(eol));
    std::string_view content = TrimBlanks(line.text);
    if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
        line.kind = LineKind::Header;
        line.key = TrimBlanks(content.substr(1, content.size() - 2));
    } else if (ParseValueText(content, line.name, line.value)) {
        line.kind = LineKind::Value;
        line.key = sectionKey;
    }
    return line;
}

std::string SettingsDocument::Serialize() const
{
    std::string out = bom_;
    for (const Line& line : lines_)
        out.append(line.text).append(line.eol);
    return out;
}

const SettingsValue* SettingsDocument::Find(std::string_view key, std::string_view name) const
{
    auto found = index_.find(IndexKey(key, name));
    return found == index_.end() ? nullptr : &lines_[found->second].value;
}

bool SettingsDocument::Put(std::string_view key, std::string_view name, const SettingsValue& value)
{
    if (HasLineBreak(key) || HasLineBreak(name) ||
        (value.type == SettingsValue::Type::String && HasLineBreak(value.text)))
        return false;
    Line line = MakeValueLine(key, name, value);
    if (auto found = index_.find(IndexKey(key, name)); found != index_.end()) {
        // Replace the line that counts; its line end stays as the file had it.
        line.eol = std::move(lines_[found->second].eol);
        line.value.lineNumber = found->second + 1;
        lines_[found->second] = std::move(line);
        return true;
    }
    size_t end = EndOfSection(key);
    if (end == std::string::npos)
        AppendSection(key, std::move(line));
    else
        InsertLine(end, std::move(line));
    return true;
}

bool SettingsDocument::Remove(std::string_view key, std::string_view name)
{
    size_t removed = std::erase_if(lines_, [&](const Line& line) {
        return line.kind == LineKind::Value && EqualsIgnoringCase(line.key, key) && EqualsIgnoringCase(line.name, name);
    });
    Reindex();
    return removed > 0;
}

SettingsDocument::Line SettingsDocument::MakeValueLine(std::string_view key, std::string_view name,
                                                       const SettingsValue& value) const
{
    std::string text = Quote(name) + "=";
    if (value.type == SettingsValue::Type::Dword)
        text += std::string(kDwordPrefix) + FormatHexDword(value.dword);
    else
        text += Quote(value.text);
    Line line = PlainLine(std::move(text), eol_);
    line.kind = LineKind::Value;
    line.key = key;
    line.name = name;
    line.value = value;
    return line;
}

// Where a new value of `key` goes: after the last non-blank line of its last
// section, so the blank lines that part it from the next section stay there.
// npos when the file has no such section.
size_t SettingsDocument::EndOfSection(std::string_view key) const
{
    size_t header = std::string::npos;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Header && EqualsIgnoringCase(lines_[i].key, key))
            header = i;
    }
    if (header == std::string::npos)
        return header;
    size_t end = header + 1;
    for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != LineKind::Header; ++i) {
        if (!TrimBlanks(lines_[i].text).empty())
            end = i + 1;
    }
    return end;
}

// Keeps the index as it is, but for the lines that move down: rebuilding it
// for each value added made writing a file of many values slow.
void SettingsDocument::InsertLine(size_t at, Line line)
{
    if (at > 0 && lines_[at - 1].eol.empty())
        lines_[at - 1].eol = eol_;  // the file's last line had no line end
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    for (size_t i = at + 1; i < lines_.size(); ++i) {
        Line& moved = lines_[i];
        if (moved.kind != LineKind::Value)
            continue;
        moved.value.lineNumber = i + 1;
        size_t& counted = index_[IndexKey(moved.key, moved.name)];
        if (counted == i - 1)  // not a value overridden by a later line
            counted = i;
    }
    if (lines_[at].kind == LineKind::Value) {
        lines_[at].value.lineNumber = at + 1;
        index_[IndexKey(lines_[at].key, lines_[at].name)] = at;  // a name new to the key
    }
}

void SettingsDocument::AppendSection(std::string_view key, Line valueLine)
{
    if (lines_.empty())
        InsertLine(0, PlainLine(std::string(kFirstLine), eol_));
    if (!TrimBlanks(lines_.back().text).empty())
        InsertLine(lines_.size(), PlainLine("", eol_));
    Line header = PlainLine("[" + std::string(key) + "]", eol_);
    header.kind = LineKind::Header;
    header.key = key;
    InsertLine(lines_.size(), std::move(header));
    InsertLine(lines_.size(), std::move(valueLine));
}

void SettingsDocument::Reindex()
{
    index_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != LineKind::Value)
            continue;
        lines_[i].value.lineNumber = i + 1;
        index_[IndexKey(lines_[i].key, lines_[i].name)] = i;  // the later one counts
    }
}

// ---- the file on disk ------------------------------------------------------

namespace {

FileRead ReadSettingsText(const std::string& path)
{
    return ReadWholeFile(path, kMaxSettingsFileBytes);
}

// Our writers replace the file by rename, so a reader always meets a whole
// file; the shared lock keeps us off a file some other tool rewrites in place
// while it holds the lock. A read creates nothing: with no lock file there is
// no writer of ours to wait for.
FileRead ReadUnderSharedLock(const std::string& path)
{
    FileLock lock = FileLock::SharedIfPresent(path);  // without it, read anyway: better than nothing
    return ReadSettingsText(path);
}

bool HoldsControlBytes(std::string_view text)
{
    return std::ranges::any_of(text, [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
    });
}

// A file that is missing or cannot be read is no fault: it reads as empty.
SettingsFileFault FaultOf(const FileRead& read)
{
    switch (read.status) {
    case ReadStatus::TooBig:
        return SettingsFileFault::TooBig;
    case ReadStatus::NotRegular:
        return SettingsFileFault::NotAFile;
    case ReadStatus::Ok:
        break;
    case ReadStatus::Missing:
    case ReadStatus::Failed:
        return SettingsFileFault::None;
    }
    if (read.text.starts_with("\xFF\xFE") || read.text.starts_with("\xFE\xFF"))
        return SettingsFileFault::Utf16;
    return HoldsControlBytes(read.text) ? SettingsFileFault::NotText : SettingsFileFault::None;
}

SettingsDocument DocumentOf(const FileRead& read)
{
    SettingsFileFault fault = FaultOf(read);
    return fault == SettingsFileFault::None ? SettingsDocument::Parse(read.text) : SettingsDocument::Refused(fault);
}

// ---- the cache -------------------------------------------------------------

size_t HashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

struct CacheEntry {
    FileIdentity identity;
    size_t textHash = 0;  // of the text the document was made from
    mode_t mode = kPrivateFileMode;
    std::chrono::steady_clock::time_point checkedAt;
    std::shared_ptr<SettingsDocument> document;
};

// The server reads settings on its one thread, but the cache belongs to the
// process, and CGI workers or a GUI may reach it too; an uncontended mutex
// costs no system call.
struct SettingsCache {
    std::mutex mutex;
    std::unordered_map<std::string, CacheEntry> entries;
};

SettingsCache& Cache()
{
    static SettingsCache cache;
    return cache;
}

}  // namespace

std::shared_ptr<const SettingsDocument> LoadSettingsFile(const std::string& path)
{
    auto now = std::chrono::steady_clock::now();
    SettingsCache& cache = Cache();
    std::lock_guard guard(cache.mutex);
    CacheEntry& entry = cache.entries[path];
    if (entry.document && now - entry.checkedAt < kRecheckInterval)
        return entry.document;
    entry.checkedAt = now;
    if (entry.document && CurrentIdentity(path) == entry.identity)
        return entry.document;
    // A file that cannot be read reads as empty; its identity stays "none",
    // so the next check tries again.
    FileRead read = ReadUnderSharedLock(path);
    entry.identity = read.identity;
    entry.textHash = HashOf(read.text);
    entry.mode = read.mode;
    entry.document = std::make_shared<SettingsDocument>(DocumentOf(read));
    return entry.document;
}

namespace {

// The document as the file on disk holds it now, for a writer holding the
// file's lock. While the cache's copy was made from the text the file holds
// (the text, not its identity: a file replaced twice within a clock tick may
// keep size, time and a reused inode) and nobody is reading it, that copy is
// changed where it is: a file of many values is then parsed once, not again
// for each value written.
std::shared_ptr<SettingsDocument> DocumentToChange(const std::string& path, CacheEntry& entry)
{
    FileRead current = ReadSettingsText(path);
    if (current.status == ReadStatus::Failed)
        return nullptr;  // never replace a file we could not read
    const size_t textHash = HashOf(current.text);
    const bool cachedIsCurrent = entry.document && current.status == ReadStatus::Ok &&
                                 current.identity == entry.identity && textHash == entry.textHash;
    if (cachedIsCurrent && entry.document.use_count() == 1)
        return entry.document;
    entry.identity = current.identity;
    entry.textHash = textHash;
    entry.mode = current.mode;
    entry.document = std::make_shared<SettingsDocument>(DocumentOf(current));
    return entry.document;
}

}  // namespace

bool ModifySettingsFile(const std::string& path, const std::function<bool(SettingsDocument&)>& change)
{
    if (!MakeFolders(std::string(ExtractDirectory(path))))
        return false;
    // The cache's lock before the file's, in the order readers take them.
    SettingsCache& cache = Cache();
    std::lock_guard guard(cache.mutex);
    FileLock lock = FileLock::Exclusive(path);
    if (!lock)
        return false;
    CacheEntry& entry = cache.entries[path];
    entry.checkedAt = std::chrono::steady_clock::now();
    std::shared_ptr<SettingsDocument> document = DocumentToChange(path, entry);
    if (!document || document->fault() != SettingsFileFault::None)
        return false;  // nor one that is not settings
    std::optional<FileIdentity> written;
    std::string text;
    if (change(*document)) {
        text = document->Serialize();
        written = ReplaceFile(path, text, entry.mode);
    }
    if (!written) {
        // The change may have been made in part: the next reader reads the file.
        entry.document.reset();
        entry.identity = kNoFile;
        return false;
    }
    entry.identity = *written;
    entry.textHash = HashOf(text);
    return true;
}

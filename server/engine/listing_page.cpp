#include "server/engine/listing_page.h"

#include "support/files.h"
#include "support/html_escape.h"
#include "support/text.h"
#include "support/url.h"
#include "support/web_page.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::string_view kBlankIcon = "<img src=\"/Images/Blank.gif\" align=bottom border=0 width=16 height=16>";
constexpr std::string_view kFileIcon = "<img src=\"/Images/File.gif\" align=bottom border=0 width=16 height=16>";
constexpr std::string_view kFolderIcon = "<img src=\"/Images/Folder.gif\" align=bottom border=0 width=16 height=16>";
constexpr std::string_view kFolderSize = "  Folder";
constexpr size_t kDateColumn = 15;

// "%m/%d/%y %H:%M" in local time, padded to the date column; entries of the
// same minute share one conversion. Empty when the time cannot be shown.
class DateText {
public:
    std::string_view For(time_t when)
    {
        time_t minute = when - ((when % 60) + 60) % 60;
        if (minute == cachedMinute_ && !text_.empty())
            return text_;
        cachedMinute_ = minute;
        text_.clear();
        tm local{};
        if (!localtime_r(&when, &local) || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_mon < 0 ||
            local.tm_mon > 11 || local.tm_year < 0)
            return text_;
        char buffer[32];
        size_t length = strftime(buffer, sizeof buffer, "%m/%d/%y %H:%M", &local);
        text_.assign(buffer, length);
        if (text_.size() < kDateColumn)
            text_.append(kDateColumn - text_.size(), ' ');
        return text_;
    }

private:
    time_t cachedMinute_ = 0;
    std::string text_;
};

DateText& Dates()
{
    static DateText dates;
    return dates;
}

// The entries of the folder opened as a place; nothing when it cannot be
// read.
DIR* OpenEntries(const UniqueFd& place)
{
    UniqueFd readable(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = readable ? ::fdopendir(readable.get()) : nullptr;
    if (entries)
        readable.release();
    return entries;
}

bool IsHiddenName(std::string_view name, HiddenNames hiddenNames)
{
    return hiddenNames == HiddenNames::Hide && name.starts_with('.') && name != "..";
}

bool IsShownKind(mode_t mode)
{
    // Devices, sockets and pipes are the system's, not the site's.
    return S_ISREG(mode) || S_ISDIR(mode);
}

}  // namespace

bool HiddenFolders::Hides(std::string_view folderPath) const
{
    for (const std::string& folder : exact)
        if (folder == folderPath)
            return true;
    for (const std::string& folder : guarded)
        if (folder.starts_with(folderPath))
            return true;
    return false;
}

void AppendListingHead(std::string& page, const ListingDecor& decor, std::string_view requestPath)
{
    page += "<html><head>";
    page += kUtf8Meta;
    page += kViewportMeta;
    page += "<title>";
    AppendEscapedHtml(page, decor.ownerName);
    page += "</title></head><h2><body><b>\r\n";
    page += decor.backButton;
    AppendEscapedHtml(page, requestPath);
    page += "</h2><p>\n";
    page += decor.catScript;
    page += "<pre> Last Modified       Size ";
    page += kBlankIcon;
    page += "Name\n<hr>\n";
}

bool AppendEntryLine(std::string& lines, const ListingEntry& entry, std::string_view linkPrefix)
{
    std::string_view date = Dates().For(entry.modified);
    if (date.empty())
        return false;
    lines += ' ';
    lines += date;
    if (entry.name == "..") {
        lines += "   Folder <a href=\"javascript:history.go (-1)\">";
    } else {
        lines += ' ';
        if (entry.isFolder)
            lines += kFolderSize;
        else
            lines += ByteCountText(entry.size);
        lines += " <a href=\"";
        lines += linkPrefix;
        lines += UrlEncode(entry.name);
        lines += "\">";
    }
    lines += entry.isFolder ? kFolderIcon : kFileIcon;
    AppendEscapedHtml(lines, entry.name);
    lines += "</a>\n";
    return true;
}

void AppendListingEnd(std::string& page, std::string_view folderLines, std::string_view fileLines)
{
    if (folderLines.empty() && fileLines.empty()) {
        page += "<strong>empty</strong>\n";
    } else {
        page += folderLines;
        page += fileLines;
    }
    page += "</pre></body></html>\n\r\n";
}

ListingBuilder::ListingBuilder(const ListingDecor& decor, std::string_view requestPath, const std::string& folder,
                               const UniqueFd& place, HiddenFolders hidden, HiddenNames hiddenNames)
    : linkPrefix_(UrlEncode(requestPath)),
      folder_(folder),
      hidden_(std::move(hidden)),
      dir_(OpenEntries(place)),
      hiddenNames_(hiddenNames)
{
    AppendListingHead(page_, decor, requestPath);
}

bool ListingBuilder::Step(size_t maxEntries)
{
    if (finished_)
        return true;
    for (size_t read = 0; dir_ && read < maxEntries; ++read) {
        const dirent* found = ::readdir(dir_.get());
        if (!found) {
            dir_.reset();
            break;
        }
        AddEntry(*found);
    }
    if (dir_)
        return false;
    AppendEntries();
    finished_ = true;
    return true;
}

void ListingBuilder::AppendEntries()
{
    std::string folderLines;
    std::string fileLines;
    auto byName = [](const ListingEntry& a, const ListingEntry& b) { return LessIgnoringCase(a.name, b.name); };
    std::sort(folders_.begin(), folders_.end(), byName);
    std::sort(files_.begin(), files_.end(), byName);
    for (const ListingEntry& entry : folders_)
        AppendEntryLine(folderLines, entry, linkPrefix_);
    for (const ListingEntry& entry : files_)
        AppendEntryLine(fileLines, entry, linkPrefix_);
    AppendListingEnd(page_, folderLines, fileLines);
    folders_ = {};
    files_ = {};
}

void ListingBuilder::AddEntry(const dirent& found)
{
    ListingEntry entry;
    entry.name = found.d_name;
    struct stat st;
    if (entry.name == "." || IsHiddenName(entry.name, hiddenNames_) ||
        ::fstatat(::dirfd(dir_.get()), found.d_name, &st, 0) != 0 || !IsShownKind(st.st_mode))
        return;
    entry.isFolder = S_ISDIR(st.st_mode);
    if (entry.isFolder && entry.name != ".." && hidden_.Hides(JoinPath(folder_, entry.name) + "/"))
        return;
    entry.size = uint64_t(st.st_size);
    entry.modified = st.st_mtim.tv_sec;
    (entry.isFolder ? folders_ : files_).push_back(std::move(entry));
}

std::string ListingPage(const ListingDecor& decor, std::string_view requestPath, const std::string& folder,
                        const HiddenFolders& hidden, HiddenNames hiddenNames)
{
    UniqueFd place(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ListingBuilder builder(decor, requestPath, folder, place, hidden, hiddenNames);
    while (!builder.Step(SIZE_MAX)) {
    }
    return std::move(builder.page());
}

/*
 * Writes the classic folder listing page. AppendListingHead writes the title, the heading and the
 * start of a preformatted table, and AppendEntryLine adds one text row per entry.
 * ClassicListingPage calls these as a ListingRenderer, in the order head, entries, end. Dates come
 * from one DateText shared by every listing in the process, so rows of the same minute reuse one
 * formatted string. The page records whether any row was written, so that its end can say the
 * folder is empty.
 */
#include "server/engine/listing_page.h"

#include "support/html_escape.h"
#include "support/text.h"
#include "support/url.h"
#include "support/web_page.h"

#include <ctime>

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
        // Floors the time to its minute, negative times included: for -61, -61 % 60 is -1 and (-1
        // + 60) % 60 is 59, so the minute is -120. The empty-text test stops the initial minute 0
        // from matching before anything was formatted, and it makes a time that failed before be
        // tried again.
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
        // The format always gives fourteen characters, so one space brings it to column 15.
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

}  // namespace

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
        // The parent entry goes back in the browser's history rather than linking. Its three
        // spaces and "Folder" match one space plus kFolderSize, which keeps the name column
        // aligned.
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

ClassicListingPage::ClassicListingPage(ListingDecor decor, std::string_view requestPath)
    : decor_(std::move(decor)), requestPath_(requestPath), linkPrefix_(UrlEncode(requestPath))
{
}

void ClassicListingPage::AppendHead(std::string& out)
{
    AppendListingHead(out, decor_, requestPath_);
}

void ClassicListingPage::AppendEntry(std::string& out, const ListingEntry& entry)
{
    if (AppendEntryLine(out, entry, linkPrefix_))
        anyLine_ = true;
}

void ClassicListingPage::AppendEnd(std::string& out)
{
    // A row for ".." counts, so only a listing without any shown row says empty.
    if (!anyLine_)
        out += "<strong>empty</strong>\n";
    out += "</pre></body></html>\n\r\n";
}

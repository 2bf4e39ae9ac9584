/*
 * Renders the table form of a folder listing through the ListingRenderer calls. AppendHead writes
 * the document head with its style, the heading with a link for each folder on the path, the tools
 * bar and the sortable column heads, then opens the body that holds the rows. AppendEntry writes
 * one row per entry and counts folders and files, and AppendEnd closes the table with those counts
 * and adds the filter script. The rows sit in the tbody with id "entries", which the script reads,
 * while the parent folder's row sits in a tbody of its own. BinaryByteText formats the sizes shown
 * in the rows.
 */
#include "server/engine/modern_listing_page.h"

#include "server/engine/listing_query.h"
#include "support/civil_time.h"
#include "support/html_escape.h"
#include "support/url.h"
#include "support/web_page.h"

#include <iterator>

namespace {

// Colours for both looks, a table that fits a 390 px screen (long names
// wrap, the time of day gives way to the date), a mark before each name.
constexpr std::string_view kStyle =
    "<style>\n"
    ":root{color-scheme:light dark;--bg:#fff;--fg:#1f2328;--muted:#59636e;--line:#d1d9e0;--head:#f6f8fa;"
    "--hover:#eef3f8;--link:#0969da;--folder:#d4a72c;--file:#8c959f}\n"
    "@media (prefers-color-scheme:dark){:root{--bg:#0d1117;--fg:#e6edf3;--muted:#9198a1;--line:#30363d;"
    "--head:#151b23;--hover:#1a2230;--link:#4493f8;--folder:#c69026;--file:#656c76}}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0;background:var(--bg);color:var(--fg);"
    "font:15px/1.5 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,sans-serif}\n"
    "main{max-width:72rem;margin:0 auto;padding:1.25rem 1rem 2rem}\n"
    "h1{margin:0 0 1rem;font-size:1.3rem;font-weight:600;overflow-wrap:anywhere}\n"
    "a{color:var(--link);text-decoration:none}a:hover{text-decoration:underline}h1 a,th a{color:inherit}\n"
    ".tools{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1rem;margin:0 0 .75rem}\n"
    "#filter{flex:1 1 14rem;max-width:28rem;padding:.4rem .7rem;font:inherit;color:inherit;background:var(--bg);"
    "border:1px solid var(--line);border-radius:6px}\n"
    "#shown,.sum{color:var(--muted);font-size:.9em}.zip{margin-left:auto;white-space:nowrap}\n"
    "table{width:100%;border-collapse:collapse;border:1px solid var(--line)}\n"
    "th,td{padding:.45rem .75rem;text-align:left;vertical-align:baseline;border-top:1px solid var(--line)}\n"
    "th{background:var(--head);font-weight:600;white-space:nowrap}\n"
    "td:first-child{width:100%;overflow-wrap:anywhere}\n"
    "td+td,th+th{white-space:nowrap;font-variant-numeric:tabular-nums}td+td{color:var(--muted)}\n"
    "td:last-child,th:last-child{text-align:right}tbody tr:hover{background:var(--hover)}\n"
    "td:first-child a::before{content:\"\";display:inline-block;width:.75em;height:.95em;margin-right:.55em;"
    "vertical-align:-.12em;border-radius:2px;background:var(--file)}\n"
    "tr.d td:first-child a::before{width:1.05em;height:.8em;vertical-align:-.02em;background:var(--folder)}\n"
    ".sum{margin:.75rem 0 0}\n"
    "@media (max-width:40rem){main{padding:.75rem .5rem 1.5rem}h1{font-size:1.1rem}th,td{padding:.45rem .4rem}"
    "time span{display:none}}\n"
    "</style>\n";

// Shows the filter box and narrows the rows to the names holding what is
// typed, ignoring case. Names are read from the page once, on first use.
constexpr std::string_view kFilterScript =
    "<script>\n"
    "(function(){var box=document.getElementById(\"filter\"),shown=document.getElementById(\"shown\"),"
    "rows=document.getElementById(\"entries\").rows,names=null;box.hidden=false;\n"
    "box.addEventListener(\"input\",function(){var i,hit,count=0,q=box.value.trim().toLowerCase();\n"
    "if(!names){names=[];for(i=0;i<rows.length;i++)names.push(rows[i].cells[0].textContent.toLowerCase());}\n"
    "for(i=0;i<rows.length;i++){hit=names[i].indexOf(q)>=0;rows[i].hidden=!hit;if(hit)count++;}\n"
    "shown.textContent=q?count+\" of \"+rows.length+\" shown\":\"\";});})();\n"
    "</script>\n";

// Shown in the size column of folder rows, which have no size of their own.
constexpr std::string_view kFolderSize = "\xE2\x80\x94";  // an em dash

// The parent of a folder path ending in "/": "/share/a/" -> "/share/".
std::string_view ParentOf(std::string_view folderPath)
{
    // Dropping the trailing "/" first makes rfind find the slash before the last folder:
    // "/share/a" has it at index 6, giving "/share/". The path must not be empty; "/x/" gives "/".
    std::string_view path = folderPath.substr(0, folderPath.size() - 1);
    return path.substr(0, path.rfind('/') + 1);
}

void AppendCount(std::string& out, size_t count, std::string_view one, std::string_view many)
{
    out += std::to_string(count);
    out += ' ';
    out += count == 1 ? one : many;
}

// "2024-05-01 12:00" in a time element; narrow screens show the date only.
void AppendDate(std::string& out, time_t modified)
{
    // The visible text is the civil time from CivilFromSeconds, under the "Modified (UTC)" head,
    // and the datetime attribute carries the same moment in ISO 8601 UTC form.
    const CivilTime time = CivilFromSeconds(modified);
    out += "<time datetime=\"";
    AppendIso8601Utc(out, modified);
    out += "\">";
    AppendZeroPadded(out, time.date.year, 4);
    out += '-';
    AppendZeroPadded(out, time.date.month, 2);
    out += '-';
    AppendZeroPadded(out, time.date.day, 2);
    out += "<span> ";
    AppendZeroPadded(out, time.hour, 2);
    out += ':';
    AppendZeroPadded(out, time.minute, 2);
    out += "</span></time>";
}

}  // namespace

std::string BinaryByteText(uint64_t count)
{
    static constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Counts below 1024 are shown exactly, without a decimal.
    if (count < 1024)
        return std::to_string(count) + " B";
    uint64_t divisor = 1024;
    size_t unit = 0;
    // Picks the largest unit under which the whole part stays below 1024, stopping at EiB. For
    // 1536 the loop stays at KiB with divisor 1024, so whole is 1 and tenths is (512 * 10 + 512) /
    // 1024 = 5, giving "1.5 KiB".
    while (unit + 1 < std::size(kUnits) && count / divisor >= 1024) {
        divisor *= 1024;
        ++unit;
    }
    uint64_t whole = count / divisor;
    uint64_t tenths = (count % divisor * 10 + divisor / 2) / divisor;  // rounded; below 2^64 up to EiB
    // Rounding can carry into the whole part and from there into the next unit. 1048535 bytes is
    // 1023 KiB with remainder 983, whose tenths round to 10, so the value becomes 1024.0 and is
    // then shown as "1.0 MiB".
    if (tenths == 10) {
        ++whole;
        tenths = 0;
    }
    if (whole == 1024 && unit + 1 < std::size(kUnits)) {
        whole = 1;
        ++unit;
    }
    std::string text = std::to_string(whole) + '.' + std::to_string(tenths) + ' ';
    text += kUnits[unit];
    return text;
}

ModernListingPage::ModernListingPage(ListingDecor decor, std::string_view requestPath, ListingOrder order,
                                     FolderDownload download)
    : decor_(std::move(decor)),
      requestPath_(requestPath),
      linkPrefix_(UrlEncode(requestPath)),
      order_(order),
      download_(download)
{
}

void ModernListingPage::AppendHead(std::string& out)
{
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head>";
    out += kUtf8Meta;
    out += kViewportMeta;
    out += "<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
    AppendEscapedHtml(out, requestPath_);
    out += " - ";
    AppendEscapedHtml(out, decor_.ownerName);
    out += "</title>\n";
    out += kStyle;
    out += "</head><body><main>\n";
    AppendHeading(out);
    out += decor_.catScript;
    out +=
        "<div class=\"tools\"><input id=\"filter\" type=\"search\" placeholder=\"Filter by name\" "
        "aria-label=\"Filter by name\" autocomplete=\"off\" hidden><span id=\"shown\" aria-live=\"polite\"></span>";
    // The link is a bare query on the current page, which ParseListingQuery reads as download=zip
    // and so sets archive.
    if (download_ == FolderDownload::Offered)
        out += "<a class=\"zip\" href=\"?download=zip\">Download as ZIP</a>";
    out += "</div>\n<table><thead><tr>";
    AppendColumnHead(out, "Name", SortKey::Name);
    AppendColumnHead(out, "Modified (UTC)", SortKey::Modified);
    AppendColumnHead(out, "Size", SortKey::Size);
    out += "</tr></thead>\n";
    // The root has no parent. The parent row gets its own tbody, outside the "entries" rows that
    // the filter script walks and counts, so filtering never hides it.
    if (requestPath_ != "/") {
        out += "<tbody><tr class=\"d\"><td><a href=\"";
        out += UrlEncode(ParentOf(requestPath_));
        out += "\">Parent folder</a><td><td>\n</tbody>\n";
    }
    out += "<tbody id=\"entries\">\n";
}

// "Index of /share/photos/", each folder on the way a link.
void ModernListingPage::AppendHeading(std::string& out) const
{
    out += "<h1>Index of ";
    // Each part runs up to and including a slash, and every part but the last links to the path
    // through it. "/share/photos/" gives "/" linking to "/", then "share/" linking to "/share/",
    // then "photos/" as plain text.
    for (size_t from = 0; from < requestPath_.size();) {
        size_t slash = requestPath_.find('/', from);
        size_t end = slash == std::string::npos ? requestPath_.size() : slash + 1;
        std::string_view part = std::string_view(requestPath_).substr(from, end - from);
        if (end == requestPath_.size()) {
            AppendEscapedHtml(out, part);
        } else {
            out += "<a href=\"";
            out += UrlEncode(requestPath_.substr(0, end));
            out += "\">";
            AppendEscapedHtml(out, part);
            out += "</a>";
        }
        from = end;
    }
    out += "</h1>\n";
}

// A head that sorts by its column: ascending first, the other way when the
// page is already sorted by it that way.
void ModernListingPage::AppendColumnHead(std::string& out, std::string_view label, SortKey key) const
{
    const bool sorted = order_.key == key;
    const bool ascending = order_.order == SortOrder::Ascending;
    out += "<th";
    if (sorted)
        out += ascending ? " aria-sort=\"ascending\"" : " aria-sort=\"descending\"";
    out += "><a href=\"";
    // A head links to ascending order unless the page is already ascending by it. On a page sorted
    // by size descending, the Size head shows the down arrow and links to "?C=S;O=A".
    out += OrderQuery({key, sorted && ascending ? SortOrder::Descending : SortOrder::Ascending});
    out += "\">";
    out += label;
    if (sorted) {
        out += " <span aria-hidden=\"true\">";
        out += ascending ? "\xE2\x96\xB2" : "\xE2\x96\xBC";  // an arrow up or down
        out += "</span>";
    }
    out += "</a></th>";
}

void ModernListingPage::AppendEntry(std::string& out, const ListingEntry& entry)
{
    // Skipped before counting, so the totals and the empty message cover only the other entries.
    if (entry.name == "..")
        return;
    ++(entry.isFolder ? folders_ : files_);
    out += entry.isFolder ? "<tr class=\"d\"><td><a href=\"" : "<tr><td><a href=\"";
    out += linkPrefix_;
    out += UrlEncode(entry.name);
    // Folder links end in "/", the form a folder's request path takes here, and the shown name
    // ends in "/" too.
    if (entry.isFolder)
        out += '/';
    out += "\">";
    AppendEscapedHtml(out, entry.name);
    if (entry.isFolder)
        out += '/';
    out += "</a><td>";
    AppendDate(out, entry.modified);
    out += "<td>";
    if (entry.isFolder)
        out += kFolderSize;
    else
        out += BinaryByteText(entry.size);
    out += '\n';
}

void ModernListingPage::AppendEnd(std::string& out)
{
    out += "</tbody></table>\n<p class=\"sum\">";
    // The counts come from AppendEntry, so a folder holding only ".." is reported empty.
    if (folders_ + files_ == 0) {
        out += "This folder is empty.";
    } else {
        AppendCount(out, folders_, "folder", "folders");
        out += ", ";
        AppendCount(out, files_, "file", "files");
    }
    out += "</p>\n</main>\n";
    out += kFilterScript;
    out += "</body></html>\n";
}

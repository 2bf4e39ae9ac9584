/*
 * Checks the HTML page that ModernListingPage renders for a folder. Page feeds entries through
 * ListingEntries and RenderWhole. Rows cuts out the entries' table body so that row tests can
 * compare exact text. The cases cover row markup with UTC times and binary sizes, sort links in
 * the column heads, escaping and percent-encoding, the linked heading, the parent link, the
 * summary, the zip link, and the page's fixed style, filter and script.
 */
#include "server/engine/modern_listing_page.h"

#include "tests/server/engine/listing_fixture.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The second field's markup is what the last test expects this page to leave out; the third is the
// catScript field, empty here.
const ListingDecor kDecor{"Ann", "<img back><br>\n", ""};
constexpr ListingOrder kByName{};

std::string Page(std::string_view requestPath, const std::vector<ListingEntry>& list, ListingOrder order = kByName,
                 FolderDownload download = FolderDownload::Offered, const ListingDecor& decor = kDecor)
{
    ListingEntries entries;
    for (const ListingEntry& entry : list)
        entries.Add(entry);
    return RenderWhole(std::move(entries), std::make_unique<ModernListingPage>(decor, requestPath, order, download));
}

// The rows of the entries' table body.
std::string Rows(const std::string& page)
{
    size_t from = page.find("<tbody id=\"entries\">\n");
    if (from == std::string::npos)
        return "(no table body)";
    // Skips the opening tag, which is 21 characters with its newline. If the closing
    // "</tbody></table>" is missing, find gives npos and substr runs to the page's end.
    from += 21;
    return page.substr(from, page.find("</tbody></table>") - from);
}

}  // namespace

TEST(ModernListingPage, RowsHaveNameDateAndSize)
{
    // A folder row gets class "d", a trailing slash and a placeholder instead of a size. A space
    // stays plain in the text but becomes %20 in the href. 1714564807 shows as 2024-05-01 12:00
    // UTC, time 0 as the 1970 epoch, and 1258291 bytes as 1.2 MiB.
    std::string rows = Rows(Page("/share/", {{"sub", true, 0, 1714564807}, {"a b.txt", false, 1258291, 0}}));
    EXPECT_EQ(rows,
              "<tr class=\"d\"><td><a href=\"/share/sub/\">sub/</a><td><time datetime=\"2024-05-01T12:00:07Z\">"
              "2024-05-01<span> 12:00</span></time><td>\xE2\x80\x94\n"
              "<tr><td><a href=\"/share/a%20b.txt\">a b.txt</a><td><time datetime=\"1970-01-01T00:00:00Z\">"
              "1970-01-01<span> 00:00</span></time><td>1.2 MiB\n");
}

TEST(ModernListingPage, SizesInBinaryUnits)
{
    struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {10 * 1024 - 1, "10.0 KiB"},
        {1048575, "1.0 MiB"},  // 1023.999 KiB rounds into the next unit
        {1258291, "1.2 MiB"},
        {5ull << 30, "5.0 GiB"},
        {(3ull << 40) + (1ull << 39), "3.5 TiB"},
        {UINT64_MAX, "16.0 EiB"},
    };
    // Below 1024 bytes the count is whole; above it, one decimal in the largest unit that keeps
    // the value under 1024. For example, 10239 bytes is 9.999 KiB, which rounds to "10.0 KiB".
    // 1048575 would round to 1024.0 KiB, so it becomes 1.0 MiB. UINT64_MAX is just under 16 EiB.
    for (const auto& c : cases)
        EXPECT_EQ(BinaryByteText(c.bytes), c.text) << c.bytes;
}

// A column's head sorts by it ascending, or descending when the page is
// sorted by it ascending already; the sorted column says so.
TEST(ModernListingPage, ColumnHeadsLinkTheNextOrder)
{
    struct {
        ListingOrder order;
        const char* name;
        const char* modified;
        const char* size;
    } cases[] = {
        {{SortKey::Name, SortOrder::Ascending}, "?C=N;O=D", "?C=M;O=A", "?C=S;O=A"},
        {{SortKey::Name, SortOrder::Descending}, "?C=N;O=A", "?C=M;O=A", "?C=S;O=A"},
        {{SortKey::Modified, SortOrder::Ascending}, "?C=N;O=A", "?C=M;O=D", "?C=S;O=A"},
        {{SortKey::Modified, SortOrder::Descending}, "?C=N;O=A", "?C=M;O=A", "?C=S;O=A"},
        {{SortKey::Size, SortOrder::Ascending}, "?C=N;O=A", "?C=M;O=A", "?C=S;O=D"},
        {{SortKey::Size, SortOrder::Descending}, "?C=N;O=A", "?C=M;O=A", "?C=S;O=A"},
    };
    const char* labels[] = {"Name", "Modified (UTC)", "Size"};
    for (const auto& c : cases) {
        std::string page = Page("/share/", {}, c.order);
        const char* links[] = {c.name, c.modified, c.size};
        for (int column = 0; column < 3; ++column) {
            // Matches the column index against SortKey's integer value, so this relies on Name,
            // Modified and Size being 0, 1 and 2.
            const bool sorted = column == static_cast<int>(c.order.key);
            std::string head = std::string(sorted ? (c.order.order == SortOrder::Ascending
                                                         ? "<th aria-sort=\"ascending\">"
                                                         : "<th aria-sort=\"descending\">")
                                                  : "<th>") +
                               "<a href=\"" + links[column] + "\">" + labels[column];
            EXPECT_NE(page.find(head), std::string::npos) << head;
        }
        // Only the sorted column's head carries aria-sort.
        EXPECT_EQ(Count(page, "aria-sort"), 1u);
    }
}

TEST(ModernListingPage, NamesAreEscapedAndLinksEncoded)
{
    // The folder part of the path is encoded too ('&' becomes %26). Each byte of a multi-byte
    // UTF-8 name is percent-encoded in the href but left as is in the link text.
    std::string rows = Rows(Page("/a&b/", {{"<b>x&\"y'.txt", false, 1, 0}, {"caf\xC3\xA9", true, 0, 0}}));
    EXPECT_NE(rows.find("<a href=\"/a%26b/%3Cb%3Ex%26%22y%27.txt\">&lt;b&gt;x&amp;&quot;y&#39;.txt</a>"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("<a href=\"/a%26b/caf%C3%A9/\">caf\xC3\xA9/</a>"), std::string::npos) << rows;
    // No raw tag from a name may reach the page.
    EXPECT_EQ(rows.find("<b>"), std::string::npos);
}

TEST(ModernListingPage, HeadingLinksEveryFolderOnTheWay)
{
    // Each ancestor folder gets a link to its own path and the last segment stays plain text. The
    // decor's first field "A&B" is escaped in the title.
    std::string page = Page("/share/my <pics>/2024/", {}, kByName, FolderDownload::Offered, {"A&B", "", ""});
    EXPECT_NE(page.find("<title>/share/my &lt;pics&gt;/2024/ - A&amp;B</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h1>Index of <a href=\"/\">/</a><a href=\"/share/\">share/</a>"
                        "<a href=\"/share/my%20%3Cpics%3E/\">my &lt;pics&gt;/</a>2024/</h1>"),
              std::string::npos)
        << page;
    EXPECT_NE(Page("/", {}).find("<h1>Index of /</h1>"), std::string::npos);
}

// ".." is no row: the parent is linked above the entries, except at the root.
TEST(ModernListingPage, ParentFolderAboveTheEntries)
{
    // The parent link is derived from the request path ("/share/"), not from the ".." entry, which
    // is dropped from the rows.
    std::string page = Page("/share/sub dir/", {{"..", true, 0, 0}, {"f", false, 1, 0}});
    EXPECT_NE(page.find("<tbody><tr class=\"d\"><td><a href=\"/share/\">Parent folder</a><td><td>\n</tbody>\n"
                        "<tbody id=\"entries\">"),
              std::string::npos)
        << page;
    EXPECT_EQ(Rows(page).find(">..<"), std::string::npos);
    // At the root there is no parent link, even when a ".." entry is present.
    EXPECT_EQ(Page("/", {{"..", true, 0, 0}}).find("Parent folder"), std::string::npos);
}

TEST(ModernListingPage, CountsOrEmptyBelowTheTable)
{
    struct {
        std::vector<ListingEntry> entries;
        const char* summary;
    } cases[] = {
        {{}, "This folder is empty."},
        {{{"..", true, 0, 0}}, "This folder is empty."},
        {{{"d", true, 0, 0}, {"f", false, 0, 0}}, "1 folder, 1 file"},
        {{{"d", true, 0, 0}, {"e", true, 0, 0}, {"f", false, 0, 0}, {"g", false, 0, 0}}, "2 folders, 2 files"},
        {{{"f", false, 0, 0}}, "0 folders, 1 file"},
    };
    // An entry list holding only ".." counts as empty. Counts use the singular only for 1, so zero
    // still reads "0 folders".
    for (const auto& c : cases)
        EXPECT_NE(Page("/x/", c.entries).find("</tbody></table>\n<p class=\"sum\">" + std::string(c.summary) + "</p>"),
                  std::string::npos)
            << c.summary;
}

TEST(ModernListingPage, ZipLinkOnlyWhenOffered)
{
    EXPECT_NE(Page("/x/", {}, kByName, FolderDownload::Offered).find("<a class=\"zip\" href=\"?download=zip\">"),
              std::string::npos);
    // With NotOffered no download link of any form appears.
    EXPECT_EQ(Page("/x/", {}, kByName, FolderDownload::NotOffered).find("download=zip"), std::string::npos);
}

// Without JavaScript the filter box stays hidden: the script shows it.
TEST(ModernListingPage, LooksAndFilterAreInThePage)
{
    std::string page = Page("/x/", {});
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">")) << page;
    EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
    EXPECT_NE(page.find("@media (prefers-color-scheme:dark)"), std::string::npos);
    EXPECT_NE(page.find("<input id=\"filter\" type=\"search\""), std::string::npos);
    // The filter box is hidden in the markup and shown only by the script (box.hidden=false).
    EXPECT_NE(page.find("autocomplete=\"off\" hidden>"), std::string::npos);
    EXPECT_NE(page.find("box.hidden=false"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</script>\n</body></html>\n"));
    EXPECT_EQ(page.find("<img back>"), std::string::npos) << "the classic page's back button";

    ListingDecor cute = kDecor;
    cute.catScript = "<script src=neko.js></script>\r\n";
    // The cat script goes right after the heading.
    EXPECT_NE(Page("/x/", {}, kByName, FolderDownload::Offered, cute).find("</h1>\n<script src=neko.js></script>"),
              std::string::npos);
}

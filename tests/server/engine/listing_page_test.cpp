/*
 * Tests the classic HTML listing page. Each test makes a scratch folder, fills it with files and
 * folders, reads it through ReadListing and renders it with ClassicListingPage, then checks the
 * whole page or just its table. The fixture sets TZ to UTC so the shown times do not depend on the
 * machine, and it removes the folder afterwards. MakeMixedFolder builds one folder holding every
 * kind of entry with pinned sizes and times, for a byte-exact comparison at several piece sizes.
 */
#include "server/engine/listing_page.h"

#include "tests/server/engine/listing_fixture.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr std::string_view kFileIcon = "<img src=\"/Images/File.gif\" align=bottom border=0 width=16 height=16>";
constexpr std::string_view kFolderIcon = "<img src=\"/Images/Folder.gif\" align=bottom border=0 width=16 height=16>";

// The owner name becomes the title, and the second field is emitted just before the request path
// in the heading. The third field, the catScript, is empty here so that no script appears on the
// page.
const ListingDecor kDecor{"Ann", "<img back><br>\n", ""};

// The classic page of a folder, as the server writes it.
std::string ListingPage(const ListingDecor& decor, std::string_view requestPath, const std::string& folder,
                        const HiddenFolders& hidden, HiddenNames hiddenNames = HiddenNames::Hide)
{
    return RenderWhole(ReadListing(folder, hidden, hiddenNames),
                       std::make_unique<ClassicListingPage>(decor, requestPath));
}

// A scratch folder, listed in UTC.
class ListingPageTest : public ::testing::Test {
protected:
    ListingPageTest()
    {
        // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array. The
        // trailing / lets tests append entry names directly.
        char pattern[] = "/tmp/kx_listing_XXXXXX";
        folder_ = std::string(::mkdtemp(pattern)) + "/";
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Removes the scratch folder with everything a test put in it.
    ~ListingPageTest() override { std::filesystem::remove_all(folder_); }

    void MakeFile(const std::string& name, size_t size = 3) { WriteText(folder_ + name, std::string(size, 'x')); }
    void MakeFolder(const std::string& name) { ::mkdir((folder_ + name).c_str(), 0755); }
    // The table: what stands between the column header and the end.
    std::string Table(const std::string& page)
    {
        // The table starts just after the rule, which is 5 bytes for the rule tag and its newline,
        // and stops before </pre>.
        size_t from = page.find("<hr>\n") + 5;
        return page.substr(from, page.find("</pre>") - from);
    }

    std::string folder_;
};

// Every kind of entry, with fixed times and sizes; the folder's parent has
// a fixed time too, for the ".." line.
std::string MakeMixedFolder(const std::string& root)
{
    const auto touch = [](const std::string& path, time_t when) {
        // Both the access and modification times are set to the same value; flag 0 makes utimensat
        // follow symbolic links.
        timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    const auto file = [&](const std::string& path, off_t size, time_t when) {
        WriteText(path, "");
        // truncate grows the empty file without writing any data, so the 5 GiB file takes almost
        // no disk space. An ASSERT failure inside the lambda returns only from the lambda.
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        touch(path, when);
    };
    std::string list = root + "list/";
    ::mkdir(list.c_str(), 0755);
    file(list + "b file.txt", 3, 1041480300);
    file(list + "A&B <i>.txt", 2048, 1041480359);
    file(list + "a&b.txt", 1258291, 1700000000);
    // 5368709120 is 5 * 1073741824 bytes, which shows as 5.0 GB.
    file(list + "big.bin", 5368709120LL, 1700000000);  // sparse
    file(list + "empty", 0, 0);
    // .hidden and .git are dot names, which the default Hide setting leaves out. The pipe made
    // below does not appear in the expected page either.
    file(list + ".hidden", 1, 1700000000);
    file(list + "caf\xc3\xa9.txt", 1023, 1600000000);
    for (const char* folder : {"zeta", "Alpha", "alpha dir", ".git"}) {
        ::mkdir((list + folder).c_str(), 0755);
        touch(list + folder, 1500000000);
    }
    ::mkfifo((list + "pipe").c_str(), 0644);
    // The folder's own time shows on no line, but its parent's time does: 1300000000 is shown on
    // the .. line as 03/13/11 07:06.
    touch(list, 1400000000);
    touch(root, 1300000000);
    return list;
}

}  // namespace

// The page begins with the head, using the owner as title, followed by the heading, the request
// path, the column header and the rule. It ends with the closing tags, a newline and a trailing
// CRLF.
TEST_F(ListingPageTest, PageHasItsFixedTextsInOrder)
{
    std::string page = ListingPage(kDecor, "/share/", folder_, {});
    EXPECT_TRUE(
        page.starts_with("<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                         "content=\"width=device-width, initial-scale=1\"><title>Ann</title></head><h2>"
                         "<body><b>\r\n<img back><br>\n/share/</h2><p>\n"
                         "<pre> Last Modified       Size <img src=\"/Images/Blank.gif\" align=bottom border=0 "
                         "width=16 height=16>Name\n<hr>\n"))
        << page;
    EXPECT_TRUE(page.ends_with("</pre></body></html>\n\r\n")) << page;
}

// The page as the server wrote it when it was built whole before sending.
TEST_F(ListingPageTest, PageIsByteForByteThePageOfEarlierVersions)
{
    const std::string list = MakeMixedFolder(folder_);
    const ListingDecor decor{"Ann & Bob", "<img back><br>\n", "<script src=neko.js></script>\r\n"};
    // Folders come first with Folder in the size column, then files, each group ignoring case.
    // 2048 shows as 2.0 KB and 1258291 as 1.2 MB, while 1023, 3 and 0 stay in bytes. The request
    // path is HTML-escaped in the heading and percent-encoded in every link, and time 0 shows as
    // 01/01/70 00:00.
    const std::string expected =
        "<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\"><title>Ann &amp; Bob</title></head><h2><body><b>\r\n"
        "<img back><br>\n"
        "/share/list &lt;1&gt;/</h2><p>\n"
        "<script src=neko.js></script>\r\n"
        "<pre> Last Modified       Size <img src=\"/Images/Blank.gif\" align=bottom border=0 width=16 height=16>Name\n"
        "<hr>\n"
        " 03/13/11 07:06    Folder <a href=\"javascript:history.go (-1)\"><img src=\"/Images/Folder.gif\" align=bottom "
        "border=0 width=16 height=16>..</a>\n"
        " 07/14/17 02:40    Folder <a href=\"/share/list%20%3C1%3E/Alpha\"><img src=\"/Images/Folder.gif\" "
        "align=bottom border=0 width=16 height=16>Alpha</a>\n"
        " 07/14/17 02:40    Folder <a href=\"/share/list%20%3C1%3E/alpha%20dir\"><img src=\"/Images/Folder.gif\" "
        "align=bottom border=0 width=16 height=16>alpha dir</a>\n"
        " 07/14/17 02:40    Folder <a href=\"/share/list%20%3C1%3E/zeta\"><img src=\"/Images/Folder.gif\" align=bottom "
        "border=0 width=16 height=16>zeta</a>\n"
        " 01/02/03 04:05  2.0 KB <a href=\"/share/list%20%3C1%3E/A%26B%20%3Ci%3E.txt\"><img src=\"/Images/File.gif\" "
        "align=bottom border=0 width=16 height=16>A&amp;B &lt;i&gt;.txt</a>\n"
        " 11/14/23 22:13  1.2 MB <a href=\"/share/list%20%3C1%3E/a%26b.txt\"><img src=\"/Images/File.gif\" "
        "align=bottom border=0 width=16 height=16>a&amp;b.txt</a>\n"
        " 01/02/03 04:05  3 bytes <a href=\"/share/list%20%3C1%3E/b%20file.txt\"><img src=\"/Images/File.gif\" "
        "align=bottom border=0 width=16 height=16>b file.txt</a>\n"
        " 11/14/23 22:13  5.0 GB <a href=\"/share/list%20%3C1%3E/big.bin\"><img src=\"/Images/File.gif\" align=bottom "
        "border=0 width=16 height=16>big.bin</a>\n"
        " 09/13/20 12:26  1023 bytes <a href=\"/share/list%20%3C1%3E/caf%C3%A9.txt\"><img src=\"/Images/File.gif\" "
        "align=bottom border=0 width=16 height=16>caf\xc3\xa9"
        ".txt</a>\n"
        " 01/01/70 00:00  0 bytes <a href=\"/share/list%20%3C1%3E/empty\"><img src=\"/Images/File.gif\" align=bottom "
        "border=0 width=16 height=16>empty</a>\n"
        "</pre></body></html>\n"
        "\r\n";
    // One-byte, hundred-byte and one-MiB pieces must all join to the same text.
    for (size_t pieceBytes : {size_t(1), size_t(100), size_t(1) << 20}) {
        EXPECT_EQ(
            RenderWhole(ReadListing(list), std::make_unique<ClassicListingPage>(decor, "/share/list <1>/"), pieceBytes),
            expected)
            << pieceBytes;
    }
}

TEST_F(ListingPageTest, FolderWithNothingInItListsOnlyTheWayBack)
{
    std::string table = Table(ListingPage(kDecor, "/share/", folder_, {}));
    // An empty folder still gets the .. line, so the table holds exactly one line.
    EXPECT_EQ(Count(table, "\n"), 1u) << table;
    EXPECT_TRUE(
        table.ends_with("   Folder <a href=\"javascript:history.go (-1)\">" + std::string(kFolderIcon) + "..</a>\n"))
        << table;
}

TEST_F(ListingPageTest, UnreadableFolderIsListedEmpty)
{
    // gone/ is never created, so reading it fails. The table then holds only the empty marker,
    // without even the .. line.
    std::string table = Table(ListingPage(kDecor, "/share/gone/", folder_ + "gone/", {}));
    EXPECT_EQ(table, "<strong>empty</strong>\n");
}

TEST_F(ListingPageTest, CatScriptFollowsTheHeadingOnlyWhenGiven)
{
    ListingDecor cute = kDecor;
    cute.catScript = "<script src=neko.js></script>\r\n";
    // The script goes between the heading's paragraph tag and <pre>; with an empty catScript, no
    // script tag appears anywhere on the page.
    EXPECT_NE(ListingPage(cute, "/share/", folder_, {}).find("</h2><p>\n<script src=neko.js></script>\r\n<pre>"),
              std::string::npos);
    EXPECT_EQ(ListingPage(kDecor, "/share/", folder_, {}).find("<script"), std::string::npos);
}

TEST_F(ListingPageTest, FoldersComeBeforeFiles)
{
    MakeFile("a.txt");
    MakeFolder("zdir");
    MakeFile("b.txt");
    std::string table = Table(ListingPage(kDecor, "/share/", folder_, {}));
    // zdir is made between the two files yet is listed before both of them, and .. comes before
    // any file.
    size_t folder = table.find(">zdir</a>"), parent = table.find(">..</a>");
    ASSERT_NE(folder, std::string::npos);
    ASSERT_NE(parent, std::string::npos);
    EXPECT_LT(folder, table.find(">a.txt</a>"));
    EXPECT_LT(parent, table.find(">b.txt</a>"));
    // The folder's link on this page has no trailing /, unlike the JSON link.
    EXPECT_NE(table.find("  Folder <a href=\"/share/zdir\">" + std::string(kFolderIcon) + "zdir</a>\n"),
              std::string::npos);
}

// Each group by name ignoring case, as a case-insensitive file system lists
// it; names equal but for case in byte order.
TEST_F(ListingPageTest, EachGroupIsSortedByNameIgnoringCase)
{
    // The expected order puts _x.txt after Zeta.txt, so _ sorts after every letter. The name
    // starting with a multi-byte UTF-8 sequence sorts last, after all ASCII names.
    for (const char* name : {"beta.txt", "Alpha.txt", "alpha.txt", "Zeta.txt", "\xc3\x9c.txt", "_x.txt"})
        MakeFile(name);
    for (const char* name : {"zoo", "Apps", "mid"})
        MakeFolder(name);
    std::string table = Table(ListingPage(kDecor, "/share/", folder_, {}));
    std::vector<size_t> at;
    for (const char* name : {">..<", ">Apps<", ">mid<", ">zoo<", ">Alpha.txt<", ">alpha.txt<", ">beta.txt<",
                             ">Zeta.txt<", ">_x.txt<", ">\xc3\x9c.txt<"})
        at.push_back(table.find(name));
    for (size_t i = 0; i < at.size(); ++i)
        ASSERT_NE(at[i], std::string::npos) << i << "\n" << table;
    // The found offsets must rise in the listed order, so each name appears where expected.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << table;
}

TEST_F(ListingPageTest, DotNamesAreListedOnlyWhenAsked)
{
    MakeFile(".env");
    MakeFolder(".git");
    MakeFile("seen.txt");
    std::string hidden = Table(ListingPage(kDecor, "/share/", folder_, {}));
    EXPECT_EQ(hidden.find(".env"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find(".git"), std::string::npos) << hidden;
    // The .. line stays even when dot names are hidden.
    EXPECT_NE(hidden.find(">..</a>"), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("seen.txt"), std::string::npos) << hidden;
    // HiddenNames::Show brings back both the dot file and the dot folder.
    std::string shown = Table(ListingPage(kDecor, "/share/", folder_, {}, HiddenNames::Show));
    EXPECT_NE(shown.find(">.env</a>"), std::string::npos) << shown;
    EXPECT_NE(shown.find(">.git</a>"), std::string::npos) << shown;
}

TEST_F(ListingPageTest, NamesAreShownEscapedAndLinkedPercentEncoded)
{
    struct {
        const char* name;
        const char* shown;
        const char* link;
    } cases[] = {
        {"my file.txt", "my file.txt", "/share/my%20file.txt"},
        {"<b>x&\"y'.txt", "&lt;b&gt;x&amp;&quot;y&#39;.txt", "/share/%3Cb%3Ex%26%22y%27.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt", "/share/caf%C3%A9.txt"},
    };
    for (const auto& c : cases)
        MakeFile(c.name);
    std::string page = ListingPage(kDecor, "/share/", folder_, {});
    for (const auto& c : cases)
        EXPECT_NE(page.find(std::string("<a href=\"") + c.link + "\">" + std::string(kFileIcon) + c.shown + "</a>\n"),
                  std::string::npos)
            << c.name << "\n"
            << page;
    // No raw tag from a name may reach the page.
    EXPECT_EQ(page.find("<b>x"), std::string::npos);
}

TEST_F(ListingPageTest, RequestPathAndOwnerAreEscapedInTheHeading)
{
    ListingDecor decor = kDecor;
    decor.ownerName = "A&B <C>";
    std::string page = ListingPage(decor, "/share/<i>\"/", folder_, {});
    EXPECT_TRUE(
        page.starts_with("<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
                         "initial-scale=1\"><title>A&amp;B &lt;C&gt;</title></head>"))
        << page;
    // The request path is escaped in the heading, with " becoming &quot;.
    EXPECT_NE(page.find("/share/&lt;i&gt;&quot;/</h2>"), std::string::npos) << page;
}

TEST_F(ListingPageTest, EntryLinesHaveTheirColumns)
{
    struct {
        ListingEntry entry;
        std::string line;  // empty: the entry is left out
    } cases[] = {
        {{"a b.txt", false, 1258291, 1041480300},
         " 01/02/03 04:05  1.2 MB <a href=\"/share/a%20b.txt\">" + std::string(kFileIcon) + "a b.txt</a>\n"},
        {{"small", false, 0, 1041480300},
         " 01/02/03 04:05  0 bytes <a href=\"/share/small\">" + std::string(kFileIcon) + "small</a>\n"},
        {{"sub", true, 4096, 1041480300},
         " 01/02/03 04:05    Folder <a href=\"/share/sub\">" + std::string(kFolderIcon) + "sub</a>\n"},
        {{"..", true, 4096, 1041480300},
         " 01/02/03 04:05    Folder <a href=\"javascript:history.go (-1)\">" + std::string(kFolderIcon) + "..</a>\n"},
        {{"old.txt", false, 1, -2300000000LL}, ""},  // before 1900
    };
    for (const auto& c : cases) {
        std::string lines;
        // AppendEntryLine returns whether it wrote a line. A folder shows Folder even with a size
        // of 4096, .. links back through the browser history, and the pre-1900 time makes it write
        // nothing and return false.
        EXPECT_EQ(AppendEntryLine(lines, c.entry, "/share/"), !c.line.empty()) << c.entry.name;
        EXPECT_EQ(lines, c.line);
    }
}

TEST_F(ListingPageTest, HiddenFoldersAreLeftOut)
{
    MakeFolder("site");
    MakeFolder("usr");
    MakeFolder("open");
    // Hidden folders are given as full paths ending in /.
    HiddenFolders hidden{{folder_ + "site/"}, {folder_ + "usr/lib/"}};
    std::string table = Table(ListingPage(kDecor, "/big/", folder_, hidden));
    EXPECT_EQ(table.find(">site</a>"), std::string::npos);
    // A folder is left out when it is hidden or lies on the way to a hidden folder, so usr goes
    // because usr/lib/ is guarded, while open stays.
    EXPECT_EQ(table.find(">usr</a>"), std::string::npos);  // on the way to a guarded folder
    EXPECT_NE(table.find(">open</a>"), std::string::npos);
}

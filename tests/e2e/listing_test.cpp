// Folder listings over real sockets: the look the profile chose, the order
// a visitor asks for, JSON checked against the folder, and big folders
// written while clients take them.
#include "tests/e2e/harness.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

// The two listing looks are told apart only by how the page begins: the table page opens with a
// doctype, the classic page with a bare html head.
constexpr std::string_view kModernStart = "<!DOCTYPE html>";
constexpr std::string_view kClassicStart = "<html><head><meta charset=\"utf-8\">";

// Sets both the access and the modification time to whole seconds; flags 0 means a symlink is
// followed. A failed ASSERT here returns from this helper only, not from the calling test.
void SetTime(const std::string& path, time_t when)
{
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The first run has marked itself done (it ran before, for the others).
bool WaitForFirstRun(const Profile& profile)
{
    // Polls the settings file every 20 ms for up to 30 seconds until FirstTimeRun reads 1, and
    // returns false once the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Contains(profile.ReadRegistry(), "\"FirstTimeRun\"=dword:00000001")) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A Share folder of odd names with fixed sizes and times, what listings
// leave out (dot names, a pipe), and a folder.
class ListingE2e : public ::testing::Test {
protected:
    // Each file gets a different size (3, 5, 0, 2, 2048) and a different time, so sorting by size
    // or by time has exactly one right order. One name holds a byte that is not valid UTF-8,
    // another a valid two-byte UTF-8 letter; the dot names and the pipe are there to be left out.
    void SetUp() override
    {
        profile.SetSubDword("StandardFolders", "Share", 0);
        AddFile("a b.txt", "abc", 1700000000);
        AddFile("say \"hi\".txt", "hi!!!", 1600000000);
        AddFile("new\nline", "", 0);
        AddFile("bad\xFFname", "12", 1714564807);
        AddFile("caf\xC3\xA9", std::string(2048, 'c'), 1500000000);
        AddFile(".env", "SECRET=1", 1500000000);
        profile.WriteFile("www/Share/.git/config", "x");
        profile.WriteFile("www/Share/sub/inner.txt", "inner");
        SetTime(share() + "sub", 1400000000);
        // A named pipe is neither a file nor a folder; the listing tests check that "pipe" never
        // appears.
        ASSERT_EQ(::mkfifo((share() + "pipe").c_str(), 0644), 0);
    }

    // Ends in a slash so a name can be appended directly.
    std::string share() const { return profile.www() + "/Share/"; }
    // The write must come before SetTime, which needs the file to exist; writing afterwards would
    // move the modification time again.
    void AddFile(const std::string& name, std::string_view content, time_t when)
    {
        profile.WriteFile("www/Share/" + name, content);
        SetTime(share() + name, when);
    }

    Profile profile;
};

// Every entry but the hidden ones, folders first, each group by name.
constexpr std::string_view kShareJson =
    "{\"path\":\"/Share/\",\"entries\":[\n"
    "{\"name\":\"sub\",\"folder\":true,\"size\":null,\"modified\":\"2014-05-13T16:53:20Z\",\"mtime\":1400000000,"
    "\"link\":\"/Share/sub/\"},\n"
    "{\"name\":\"a b.txt\",\"folder\":false,\"size\":3,\"modified\":\"2023-11-14T22:13:20Z\",\"mtime\":1700000000,"
    "\"link\":\"/Share/a%20b.txt\"},\n"
    "{\"name\":\"bad\xEF\xBF\xBDname\",\"folder\":false,\"size\":2,\"modified\":\"2024-05-01T12:00:07Z\","
    "\"mtime\":1714564807,\"link\":\"/Share/bad%FFname\"},\n"
    "{\"name\":\"caf\xC3\xA9\",\"folder\":false,\"size\":2048,\"modified\":\"2017-07-14T02:40:00Z\","
    "\"mtime\":1500000000,\"link\":\"/Share/caf%C3%A9\"},\n"
    "{\"name\":\"new\\nline\",\"folder\":false,\"size\":0,\"modified\":\"1970-01-01T00:00:00Z\",\"mtime\":0,"
    "\"link\":\"/Share/new%0Aline\"},\n"
    "{\"name\":\"say \\\"hi\\\".txt\",\"folder\":false,\"size\":5,\"modified\":\"2020-09-13T12:26:40Z\","
    "\"mtime\":1600000000,\"link\":\"/Share/say%20%22hi%22.txt\"}\n"
    "]}\n";

// The string values of one field of every entry, in order, as written
// (escapes kept).
std::vector<std::string> Field(std::string_view json, std::string_view name)
{
    // Each hit on `"name":"` starts a value that runs to the next unescaped quote. A backslash
    // skips two characters, so `"name":"say \"hi\".txt"` yields `say \"hi\".txt` with its escapes.
    // If no quote closes a value, it runs to the end of the text. The next search starts one past
    // the hit.
    std::vector<std::string> values;
    const std::string key = "\"" + std::string(name) + "\":\"";
    for (size_t at = json.find(key); at != std::string_view::npos; at = json.find(key, at + 1)) {
        size_t end = at + key.size();
        while (end < json.size() && json[end] != '"')
            end += json[end] == '\\' ? 2 : 1;
        values.emplace_back(json.substr(at + key.size(), end - at - key.size()));
    }
    return values;
}

}  // namespace

// JSON is asked for three ways: by query, by Accept header, and by query on the lowercase path
// while Accept asks for HTML. The exact body is compared only for the two /Share/ requests; the
// lowercase one is checked for status and headers.
TEST_F(ListingE2e, JsonListsTheFolderAndEveryLinkReachesItsEntry)
{
    Server server(profile);
    for (const std::string& request : {Get("/Share/?format=json"), Get("/Share/", "Accept: application/json\r\n"),
                                       Get("/share/?format=json", "Accept: text/html\r\n")}) {
        Response listing = Exchange(server.port(), request);
        ASSERT_EQ(listing.status, 200) << request;
        EXPECT_EQ(listing.Header("Content-Type"), "application/json");
        EXPECT_EQ(listing.Header("Vary"), "Accept, Accept-Encoding");
        if (request.find("/share/") == std::string::npos) {
            EXPECT_EQ(listing.body, kShareJson) << request;
        }
    }
    // Each link gives the entry's content, byte for byte.
    const std::string files[] = {"a b.txt", "bad\xFFname", "caf\xC3\xA9", "new\nline", "say \"hi\".txt"};
    // links[0] is the folder "sub", which kShareJson puts first. files[] follows the remaining
    // entries in that order, so links[i + 1] belongs to files[i]. The %FF link must reach the raw
    // byte, even though the JSON name shows the replacement character.
    std::vector<std::string> links = Field(kShareJson, "link");
    ASSERT_EQ(links.size(), 6u);
    EXPECT_EQ(Exchange(server.port(), Get(links[0])).status, 200);  // the folder, listed
    for (size_t i = 0; i < std::size(files); ++i) {
        Response file = Exchange(server.port(), Get(links[i + 1]));
        EXPECT_EQ(file.status, 200) << links[i + 1];
        EXPECT_EQ(file.body, ReadText(share() + files[i])) << links[i + 1];
    }
    Response inner = Exchange(server.port(), Get("/Share/sub/", "Accept: application/json\r\n"));
    EXPECT_EQ(Field(inner.body, "link"), std::vector<std::string>{"/Share/sub/inner.txt"}) << inner.body;

    // HEAD gives the same type as GET but no body.
    Response head = Exchange(server.port(), "HEAD /Share/?format=json HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Type"), "application/json");
    EXPECT_EQ(head.body, "");
}

// C picks the column (N name, S size, M modified) and O the direction. With C=S;O=D the order is
// caf\xC3\xA9 (2048), say (5), a b (3), bad (2), new (0). An unknown column and direction fall
// back to name ascending. In every case the folder stays before the files.
TEST_F(ListingE2e, VisitorsSortJsonAndTheTableButNotTheClassicPage)
{
    struct {
        const char* query;
        std::vector<std::string> names;  // the files, after the folder
    } cases[] = {
        {"C=N;O=A", {"a b.txt", "bad\xEF\xBF\xBDname", "caf\xC3\xA9", "new\\nline", "say \\\"hi\\\".txt"}},
        {"C=S;O=D", {"caf\xC3\xA9", "say \\\"hi\\\".txt", "a b.txt", "bad\xEF\xBF\xBDname", "new\\nline"}},
        {"C=M;O=A", {"new\\nline", "caf\xC3\xA9", "say \\\"hi\\\".txt", "a b.txt", "bad\xEF\xBF\xBDname"}},
        {"C=Q;O=X", {"a b.txt", "bad\xEF\xBF\xBDname", "caf\xC3\xA9", "new\\nline", "say \\\"hi\\\".txt"}},
    };
    // Style 1 is the table page, which is sorted too. The sorted column is marked descending, and
    // its link offers the opposite direction.
    profile.SetDword("ListingStyle", 1);
    Server server(profile);
    for (const auto& c : cases) {
        Response json = Exchange(server.port(), Get(std::string("/Share/?format=json&") + c.query));
        std::vector<std::string> names = Field(json.body, "name");
        std::vector<std::string> expected = {"sub"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected) << c.query;
    }
    std::string bySize = Exchange(server.port(), Get("/Share/?C=S;O=D")).body;
    ASSERT_TRUE(bySize.starts_with(kModernStart)) << bySize;
    EXPECT_LT(bySize.find(">sub/</a>"), bySize.find(">caf\xC3\xA9</a>"));
    EXPECT_LT(bySize.find(">caf\xC3\xA9</a>"), bySize.find(">a b.txt</a>"));
    EXPECT_LT(bySize.find(">a b.txt</a>"), bySize.find(">new\nline</a>"));
    EXPECT_NE(bySize.find("<th aria-sort=\"descending\"><a href=\"?C=S;O=A\">Size"), std::string::npos) << bySize;
    EXPECT_EQ(bySize.find(".env"), std::string::npos);
    EXPECT_EQ(bySize.find("pipe"), std::string::npos);
    // The first server is stopped before a second one starts on the same profile with the classic
    // style. The classic page ignores the sort query, so both bodies must be identical.
    server.Stop();

    profile.SetDword("ListingStyle", 0);
    Server classic(profile);
    std::string plain = Exchange(classic.port(), Get("/Share/")).body;
    ASSERT_TRUE(plain.starts_with(kClassicStart)) << plain;
    EXPECT_EQ(Exchange(classic.port(), Get("/Share/?C=S;O=D")).body, plain);
}

// A profile that has run before keeps the classic page; a new one starts
// with the table, and the settings file says which.
TEST(ListingStyle, ChosenByTheProfile)
{
    // A profile without a stored style gets classic unless it is on its first run, and the value
    // used is written back. An unknown 7 shows the classic page but stays 7 in the file.
    struct {
        const char* what;
        bool firstRun;
        std::optional<uint32_t> stored;
        std::string_view page;
        const char* written;
    } cases[] = {
        {"an earlier profile", false, std::nullopt, kClassicStart, "\"ListingStyle\"=dword:00000000"},
        {"classic chosen", false, 0, kClassicStart, "\"ListingStyle\"=dword:00000000"},
        {"table chosen", false, 1, kModernStart, "\"ListingStyle\"=dword:00000001"},
        {"an unknown style", false, 7, kClassicStart, "\"ListingStyle\"=dword:00000007"},
        {"a new profile", true, std::nullopt, kModernStart, "\"ListingStyle\"=dword:00000001"},
    };
    for (const auto& c : cases) {
        Profile profile;
        if (c.firstRun)
            profile.SetFirstRun();
        if (c.stored)
            profile.SetDword("ListingStyle", *c.stored);
        profile.WriteFile("www/Share/f.txt", "f");
        profile.SetSubDword("StandardFolders", "Share", 0);
        Server server(profile);
        // The listing and the settings file are checked only after the first-run mark is written,
        // since the ListingStyle written at startup is looked for in that same file.
        EXPECT_TRUE(WaitForFirstRun(profile)) << c.what;
        Response listing = Exchange(server.port(), Get("/Share/"));
        EXPECT_EQ(listing.status, 200) << c.what;
        EXPECT_TRUE(listing.body.starts_with(c.page)) << c.what << "\n" << listing.body;
        EXPECT_TRUE(Contains(profile.ReadRegistry(), c.written)) << c.what;
    }
}

// A folder of many entries is written while the clients take it: those
// that read get every entry in order, in chunks on a connection kept for
// the next request or until the close for an HTTP/1.0 client; those that
// leave midway cost nothing to the others.
TEST(BigListing, WrittenWhileClientsTakeIt)
{
    // The names run from entry 100000 to entry 119999. They all have the same width, so name order
    // equals numeric order.
    constexpr int kEntries = 20000;
    Profile profile;
    profile.SetSubDword("StandardFolders", "Share", 0);
    profile.SetDword("ListingStyle", 1);
    profile.WriteFile("www/small.txt", "small");
    const std::string big = profile.www() + "/Share/big/";
    std::filesystem::create_directories(big);
    for (int i = 0; i < kEntries; ++i)
        WriteText(big + "entry " + std::to_string(100000 + i), "");
    Server server(profile);

    // These three clients ask for the descending table, read for at most 50 ms and drop the
    // connection midway.
    std::vector<std::unique_ptr<Connection>> leaving;
    for (int i = 0; i < 3; ++i) {
        leaving.push_back(std::make_unique<Connection>(server.port()));
        leaving.back()->Send(Get("/Share/big/?C=N;O=D"));
    }
    Connection table(server.port());
    table.Send(Get("/Share/big/?C=N;O=D"));
    Connection json(server.port());
    json.Send("GET /Share/big/?format=json HTTP/1.0\r\n\r\n");
    for (auto& client : leaving) {
        client->ReadAll(std::chrono::milliseconds(50));  // some of it, or none
        client->ResetOnClose();
        client.reset();
    }
    // A small file is answered while the two big listings are still pending.
    EXPECT_EQ(Exchange(server.port(), Get("/small.txt")).body, "small");

    // Over HTTP/1.1 the table comes in chunks, with one row per entry. Sorted descending, entry
    // 119999 comes before entry 100000. The same connection then answers another request.
    Response page = ParseResponse(table.ReadAnswer(std::chrono::seconds(60)));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(Count(page.body, "<tr><td>"), size_t(kEntries));
    EXPECT_LT(page.body.find(">entry 119999</a>"), page.body.find(">entry 100000</a>"));
    EXPECT_TRUE(page.body.ends_with("</body></html>\n"));
    EXPECT_NE(page.body.find("0 folders, 20000 files"), std::string::npos);
    table.Send(Get("/small.txt"));
    EXPECT_EQ(ParseResponse(table.ReadAnswer()).body, "small");

    // The HTTP/1.0 client gets neither chunks nor a length; the body ends with the close. The
    // default order is name ascending, checked entry by entry.
    Response list = ParseResponse(json.ReadAll(std::chrono::seconds(60)));
    EXPECT_TRUE(json.closedByServer());
    EXPECT_FALSE(list.HasHeader("Transfer-Encoding"));
    EXPECT_FALSE(list.HasHeader("Content-Length"));
    std::vector<std::string> names = Field(list.body, "name");
    ASSERT_EQ(names.size(), size_t(kEntries));
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(names[size_t(i)], "entry " + std::to_string(100000 + i));
    EXPECT_TRUE(list.body.ends_with("\n]}\n"));
    EXPECT_TRUE(server.running());
}

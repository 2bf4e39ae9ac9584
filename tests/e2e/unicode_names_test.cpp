// File names are UTF-8 bytes on Linux: listings and text files say so, list
// their entries in the order a case-insensitive file system does, keep dot
// files to themselves, and tell names apart that differ only in case.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace e2e;

namespace {

// Written as escaped bytes so the name does not depend on the source file's encoding. It mixes a
// space with non-ASCII bytes, so its listing link must be percent-encoded while the link text
// keeps the raw bytes.
constexpr const char* kUnicodeName =
    "\xC3\x9Cn\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9 \xE2\x80\x93 \xD1\x84\xD0\xB0\xD0\xB9"
    "\xD0\xBB \xE6\x97\xA5\xE6\x9C\xAC.txt";  // "Ünïcödé – файл 日本.txt"
// Served back and compared byte for byte with the text/plain answer.
constexpr const char* kUnicodeText = "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC\n";
// Expected verbatim in listings and in the starter pages.
constexpr const char* kViewport = "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";

// Keeps ASCII letters, digits, dots, hyphens and underscores, and writes every other byte as % and
// two uppercase hex digits. A space becomes %20, and each byte of a multi-byte character gets its
// own escape. Taking unsigned char keeps isalnum defined for bytes above 127; in the default C
// locale those are not alphanumeric, so they are escaped. A slash would be escaped too, so only
// single names are passed.
std::string PercentEncoded(std::string_view name)
{
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            // Four bytes hold the %, the two digits and the terminating NUL.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// SetUp only writes files and settings, and each test constructs its Server itself, so a test can
// change settings first. The tree holds two names that differ only in case, folders whose names
// sort differently by case, and dot files at two levels.
class UnicodeNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile.WriteFile("www/index.html", "<html>home</html>");
        profile.WriteFile(std::string("www/Share/") + kUnicodeName, kUnicodeText);
        profile.WriteFile("www/Share/page.html", "<p>x</p>");
        profile.WriteFile("www/Share/legacy.csv", "a,b\n");
        profile.WriteFile("www/Share/data.bin", "\x01\x02");
        profile.WriteFile("www/Share/Notes.txt", "upper");
        profile.WriteFile("www/Share/notes.txt", "lower");
        profile.WriteFile("www/Share/.env", "SECRET=1");
        profile.WriteFile("www/Share/.git/config", "[core]");
        profile.WriteFile("www/.hidden.html", "<p>h</p>");
        profile.WriteFile("www/Share/b.txt", "b");
        profile.WriteFile("www/Share/A.txt", "a");
        profile.WriteFile("www/Share/Zed/z.txt", "z");
        profile.WriteFile("www/Share/alpha/a.txt", "a");
        profile.SetSubDword("StandardFolders", "Share", 0);
    }

    Profile profile;
};

TEST_F(UnicodeNames, ListingIsUtf8WithItsNamesAsBytesAndSortedIgnoringCase)
{
    Server server(profile);
    Response listing = Exchange(server.port(), Get("/Share/"));
    ASSERT_EQ(listing.status, 200) << listing.raw;
    EXPECT_EQ(listing.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(listing.body.find("<meta charset=\"utf-8\">"), std::string::npos) << listing.body;
    EXPECT_NE(listing.body.find(kViewport), std::string::npos);
    // The name appears raw as link text and percent-encoded in the href.
    EXPECT_NE(listing.body.find(std::string(">") + kUnicodeName + "</a>"), std::string::npos) << listing.body;
    EXPECT_NE(listing.body.find("href=\"/Share/" + PercentEncoded(kUnicodeName) + "\""), std::string::npos)
        << listing.body;
    // Folders first, then files; each group ignoring case.
    size_t previous = 0;
    // Each name must appear after the one before: folders alpha and Zed ahead of all files, then
    // files ignoring case, with Notes.txt before notes.txt. The angle brackets match whole link
    // texts only, not parts of other names.
    for (const char* name : {">alpha<", ">Zed<", ">A.txt<", ">b.txt<", ">data.bin<", ">legacy.csv<", ">Notes.txt<",
                             ">notes.txt<", ">page.html<"}) {
        size_t at = listing.body.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, previous) << name << "\n" << listing.body;
        previous = at;
    }
    // Dot files and dot folders leave no trace anywhere in the page, links included.
    EXPECT_EQ(listing.body.find(".env"), std::string::npos);
    EXPECT_EQ(listing.body.find(".git"), std::string::npos);
}

TEST_F(UnicodeNames, TextFilesAreAnsweredAsUtf8)
{
    Server server(profile);
    struct Case {
        int line;
        std::string path;
        int status;
        std::string type;
        std::string body;
    };
    // __LINE__ tags each row so a failure names its row. The /share/NOTES.TXT row expects
    // Notes.txt's content, and /Share/zed/Z.TXT shows that folder names also match in any case.
    const Case cases[] = {
        {__LINE__, "/Share/" + PercentEncoded(kUnicodeName), 200, "text/plain; charset=utf-8", kUnicodeText},
        {__LINE__, "/Share/page.html", 200, "text/html; charset=utf-8", "<p>x</p>"},
        {__LINE__, "/Share/legacy.csv", 200, "text/csv; charset=utf-8", "a,b\n"},
        {__LINE__, "/Share/data.bin", 200, "application/octet-stream", "\x01\x02"},
        // Two names that differ only in case: each its own file, and a third
        // spelling finds one of them.
        {__LINE__, "/Share/Notes.txt", 200, "text/plain; charset=utf-8", "upper"},
        {__LINE__, "/Share/notes.txt", 200, "text/plain; charset=utf-8", "lower"},
        {__LINE__, "/share/NOTES.TXT", 200, "text/plain; charset=utf-8", "upper"},
        {__LINE__, "/Share/zed/Z.TXT", 200, "text/plain; charset=utf-8", "z"},
        // Dot files stay private.
        {__LINE__, "/Share/.env", 404, "", ""},
        {__LINE__, "/Share/.git/config", 404, "", ""},
        {__LINE__, "/Share/.git/", 404, "", ""},
        {__LINE__, "/.hidden.html", 404, "", ""},
    };
    for (const Case& c : cases) {
        Response response = Exchange(server.port(), Get(c.path));
        EXPECT_EQ(response.status, c.status) << "line " << c.line << "\n" << response.raw;
        // Refusals carry no content to check, so only 200 answers are compared further.
        if (c.status != 200)
            continue;
        EXPECT_EQ(response.Header("Content-Type"), c.type) << "line " << c.line;
        EXPECT_EQ(response.body, c.body) << "line " << c.line;
    }
}

TEST_F(UnicodeNames, SettingsTurnTheCharsetOffAndServeDotFiles)
{
    // Set before the Server is constructed, since SetUp leaves constructing it to the test.
    profile.SetDword("TextFilesAreUtf8", 0);
    profile.SetDword("ServeHiddenFiles", 1);
    Server server(profile);
    Response text = Exchange(server.port(), Get("/Share/notes.txt"));
    EXPECT_EQ(text.Header("Content-Type"), "text/plain");
    Response env = Exchange(server.port(), Get("/Share/.env"));
    EXPECT_EQ(env.status, 200);
    EXPECT_EQ(env.body, "SECRET=1");
    Response listing = Exchange(server.port(), Get("/Share/"));
    EXPECT_NE(listing.body.find(">.env</a>"), std::string::npos) << listing.body;
    EXPECT_NE(listing.body.find(">.git</a>"), std::string::npos) << listing.body;
}

TEST_F(UnicodeNames, StarterPagesDeclareUtf8AndTheViewport)
{
    // The first run keeps an owner's page: let it write its own home page.
    std::filesystem::remove(profile.www() + "/index.html");
    profile.SetFirstRun();
    Server server(profile);
    Response home;
    // Polls up to 100 times, 50 ms apart, about 5 s in all, until the home page answers 200. A 302
    // from / is followed by asking for /index.html directly.
    for (int i = 0; i < 100 && home.status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        home = Exchange(server.port(), Get("/"));
        if (home.status == 302)
            home = Exchange(server.port(), Get("/index.html"));
    }
    // Each starter page must declare UTF-8, never windows-1252, and carry the viewport line.
    for (const char* page : {"/index.html", "/upcatch.html", "/remote.html"}) {
        Response response = Exchange(server.port(), Get(page));
        ASSERT_EQ(response.status, 200) << page;
        EXPECT_NE(response.body.find("charset=utf-8"), std::string::npos) << page;
        EXPECT_EQ(response.body.find("windows-1252"), std::string::npos) << page;
        EXPECT_NE(response.body.find(kViewport), std::string::npos) << page;
    }
}

}  // namespace

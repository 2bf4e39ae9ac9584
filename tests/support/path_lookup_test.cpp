// Lexical path folding and the case-insensitive lookup of path components.
#include "support/path_lookup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>

namespace {

namespace fs = std::filesystem;

TEST(NormalizePath, FoldsDotsAndRepeatedSlashes)
{
    // Folding is lexical. "." and empty segments drop out, and ".." removes the previous segment
    // or stops at the root of an absolute path. A path that ends in a dot segment keeps a trailing
    // slash, as "/a/b/.." gives "/a/". Empty gives ".", and a lone "." gives "./".
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"/a/b/c", "/a/b/c"},
        {"/a/./b//c/", "/a/b/c/"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/..", "/a/"},
        {"/a/b/.", "/a/b/"},
        {"/../../etc/passwd", "/etc/passwd"},  // ".." stops at the root
        {"/", "/"},
        {"//", "/"},
        {"a/../../b", "../b"},           // a relative path keeps what it cannot fold
        {"/a/b\\..\\c", "/a/b\\..\\c"},  // a backslash is an ordinary character
        {"/a/...", "/a/..."},
        // Paths with nothing to fold come back as they are; the others do not.
        {"a/b/", "a/b/"},
        {"a", "a"},
        {"/a/..b/c.", "/a/..b/c."},
        {"", "."},
        {".", "./"},
        {"..", "../"},
        {"./", "./"},
        {"a//", "a/"},
        {"/a/b/c/..", "/a/b/"},
        {"/..", "/"},
        {"a/./b", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

// Each test gets a fresh tree. Three readme spellings and exact/EXACT test the choice among names
// that differ only in case, and "pictures" links to Images.
class PathLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kx_lookup_XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. root
        // copies the result before that array goes out of scope.
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/Images/Neko");
        Touch("Images/Neko/Sleep00.GIF");
        Touch("Readme.txt");
        Touch("README.txt");
        Touch("readme.TXT");
        Touch("exact.txt");
        Touch("EXACT.txt");
        fs::create_directory_symlink(root + "/Images", root + "/pictures");
    }
    void TearDown() override { fs::remove_all(root); }
    // The temporary ofstream creates or truncates the file, writes "x" and closes at the end of
    // the statement.
    void Touch(const std::string& relative) { std::ofstream(root + "/" + relative) << "x"; }

    std::string root;
};

TEST_F(PathLookup, FindsEachComponentIgnoringCaseAndFollowsLinks)
{
    // Each component is matched on its own, and the reported path keeps the link's name
    // "pictures". A trailing slash requires a folder, and a 300-byte name finds nothing.
    struct Case {
        std::string relative;
        std::optional<std::string> found;  // below root
        bool isFolder;
    } cases[] = {
        {"images/neko/sleep00.gif", "Images/Neko/Sleep00.GIF", false},
        {"IMAGES/neko/", "Images/Neko/", true},
        {"images", "Images", true},
        {"pictures/neko/sleep00.gif", "pictures/Neko/Sleep00.GIF", false},
        {"exact.txt", "exact.txt", false},    // an exact name wins
        {"readme.txt", "README.txt", false},  // else the first in byte order
        {"images/missing.gif", std::nullopt, false},
        {"exact.txt/x", std::nullopt, false},  // a file is no folder
        {"images/neko/sleep00.gif/", std::nullopt, false},
        {std::string(300, 'a'), std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::optional<FoundPath> found = FindPathIgnoringCase(root, c.relative);
        // ASSERT ends the test on a mismatch, so *c.found is never read when it is empty.
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.relative;
        if (!found)
            continue;
        EXPECT_EQ(found->path, root + "/" + *c.found) << c.relative;
        EXPECT_EQ(found->isFolder, c.isFolder) << c.relative;
    }
}

// Scans of a folder are kept while it is unchanged; a change is seen at once.
TEST_F(PathLookup, ChangedFolderIsScannedAgain)
{
    // Sets both access and modification times to secondsAgo in the past; the test relies on the
    // folder's modification time to tell a kept scan from a stale one.
    auto age = [](const std::string& path, time_t secondsAgo) {
        timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    std::string folder = root + "/Images/Neko";
    // At 100 seconds old the folder counts as settled, so its scan may be kept.
    age(folder, 100);
    EXPECT_EQ(FindNameIgnoringCase(folder, "sleep00.gif"), "Sleep00.GIF");
    EXPECT_EQ(FindNameIgnoringCase(folder, "wake00.gif"), std::nullopt);

    fs::rename(folder + "/Sleep00.GIF", folder + "/Wake00.Gif");
    // The rename changes the folder. Setting it to a different settled time, 50 seconds, makes the
    // kept scan stale, so the new name is found.
    age(folder, 50);
    EXPECT_EQ(FindNameIgnoringCase(folder, "sleep00.gif"), std::nullopt);
    EXPECT_EQ(FindNameIgnoringCase(folder, "wake00.gif"), "Wake00.Gif");

    // Changed just now: scanned for every lookup until it has settled.
    Touch("Images/Neko/Stop00.GIF");
    // Touch leaves the folder's time at now, and Stop01 arrives within the same second. A scan
    // kept for the just-changed folder would miss it, so each lookup must scan again.
    EXPECT_EQ(FindNameIgnoringCase(folder, "stop00.gif"), "Stop00.GIF");
    Touch("Images/Neko/Stop01.GIF");
    EXPECT_EQ(FindNameIgnoringCase(folder, "stop01.gif"), "Stop01.GIF");
}

// The same answer whether the folder's scan is kept (settled) or not (just changed).
TEST_F(PathLookup, NamesNoFolderEntryCanHaveAreNeverFound)
{
    std::string folder = root + "/Images";
    // Time 0 means just changed, and 100 means settled; both must give the same answers.
    for (time_t secondsAgo : {0, 100}) {
        timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
        ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
        // A name with a slash, or a dot entry, never matches, even where a real path lies behind
        // it.
        for (std::string_view name : {"", ".", "..", "neko/sleep00.gif", "Neko/Sleep00.GIF"})
            EXPECT_EQ(FindNameIgnoringCase(folder, name), std::nullopt) << name << " " << secondsAgo;
        EXPECT_EQ(FindNameIgnoringCase(folder, "NEKO"), "Neko") << secondsAgo;
    }
}

TEST_F(PathLookup, FirstOfSeveralNamesInTheirOrder)
{
    Touch("Default.HTM");
    Touch("INDEX.PHP");
    constexpr std::string_view names[] = {"index.html", "index.htm", "index.php", "default.htm"};
    // index.php matches INDEX.PHP at index 2, ahead of default.htm at 3, so the order of the names
    // decides. The first two names find nothing, and a missing folder gives nullopt.
    EXPECT_EQ(FindFirstNameIgnoringCase(root, names), 2u);
    EXPECT_EQ(FindFirstNameIgnoringCase(root, std::span(names).first(2)), std::nullopt);
    EXPECT_EQ(FindFirstNameIgnoringCase(root + "/missing", names), std::nullopt);
}

TEST_F(PathLookup, FolderEntriesAreSortedWithoutDots)
{
    // Entries are in byte order, uppercase before lowercase. The link is listed by its own name,
    // and "." and ".." are left out.
    EXPECT_EQ(FolderEntries(root), (std::vector<std::string>{"EXACT.txt", "Images", "README.txt", "Readme.txt",
                                                             "exact.txt", "pictures", "readme.TXT"}));
    EXPECT_TRUE(FolderEntries(root + "/missing").empty());
}

}  // namespace

// The folder walk: its order, what it passes over (refused folders, links
// back up, dangling links, pipes and sockets), what the entries hold, and
// that a walk given up halfway keeps nothing open.
#include "support/folder_walk.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

namespace fs = std::filesystem;

UniqueFd OpenFolder(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool AdmitAll(std::string_view, const struct stat&, int)
{
    return true;
}

std::vector<std::string> WalkedPaths(const std::string& folder, const FolderWalk::Admit& admit = AdmitAll)
{
    FolderWalk walk(OpenFolder(folder), admit);
    std::vector<std::string> paths;
    while (std::optional<FolderWalk::Entry> entry = walk.Next())
        paths.push_back(entry->path + (S_ISDIR(entry->info.st_mode) ? "/" : ""));
    return paths;
}

size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// a.txt, b/ (b/c/, b/c/d.txt, b/e.txt), b.txt, empty/, "Z.txt", "é.txt".
void MakeTree(const TempFolder& root)
{
    fs::create_directories(root / "b/c");
    fs::create_directory(root / "empty");
    for (const char* name : {"a.txt", "b/c/d.txt", "b/e.txt", "b.txt", "Z.txt", "\xC3\xA9.txt"})
        WriteText(root / name, name);
}

}  // namespace

TEST(FolderWalk, FoldersComeBeforeTheirContentNamesInByteOrder)
{
    TempFolder root;
    MakeTree(root);
    EXPECT_EQ(WalkedPaths(root.path()), (std::vector<std::string>{"Z.txt", "a.txt", "b/", "b/c/", "b/c/d.txt",
                                                                  "b/e.txt", "b.txt", "empty/", "\xC3\xA9.txt"}));
}

TEST(FolderWalk, RefusedEntriesAreLeftOutAndRefusedFoldersNotEntered)
{
    TempFolder root;
    MakeTree(root);
    fs::create_directories(root / ".hidden/inner");
    WriteText(root / ".hidden/inner/secret.txt", "x");
    WriteText(root / ".profile", "x");

    std::vector<std::string> asked;
    auto admit = [&asked](std::string_view path, const struct stat&, int) {
        asked.emplace_back(path);
        return !path.starts_with('.') && path != "b" && path != "a.txt";
    };
    EXPECT_EQ(WalkedPaths(root.path(), admit), (std::vector<std::string>{"Z.txt", "b.txt", "empty/", "\xC3\xA9.txt"}));
    // Nothing below a refused folder is even asked about.
    EXPECT_EQ(asked, (std::vector<std::string>{".hidden", ".profile", "Z.txt", "a.txt", "b", "b.txt", "empty",
                                               "\xC3\xA9.txt"}));
}

TEST(FolderWalk, LinksAreFollowedExceptBackUpAndOnlyFilesAndFoldersAreMet)
{
    TempFolder root;
    MakeTree(root);
    TempFolder outside;
    WriteText(outside / "far.txt", "far away");
    fs::create_symlink(root / "a.txt", root / "link-to-file");
    fs::create_symlink(root / "b/c", root / "link-to-sibling");
    fs::create_symlink(root.path(), root / "b/c/link-to-top");
    fs::create_symlink("../../b", root / "b/c/link-to-parent");
    fs::create_symlink(outside.path(), root / "link-outside");
    fs::create_symlink(root / "missing", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = root / "socket";
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Below the sibling reached by a link, the link to its parent leads to a
    // folder not on that way: it is followed, and c/ inside it is not. The
    // pipe would block an open for reading: passing it over shows that it
    // was never opened so.
    EXPECT_EQ(WalkedPaths(root.path()),
              (std::vector<std::string>{"Z.txt", "a.txt", "b/", "b/c/", "b/c/d.txt", "b/e.txt", "b.txt", "empty/",
                                        "link-outside/", "link-outside/far.txt", "link-to-file", "link-to-sibling/",
                                        "link-to-sibling/d.txt", "link-to-sibling/link-to-parent/",
                                        "link-to-sibling/link-to-parent/e.txt", "\xC3\xA9.txt"}));
    ::close(listener);
}

TEST(FolderWalk, EntriesComeOpenFilesForReadingAndFoldersAsPlaces)
{
    TempFolder root;
    MakeTree(root);
    fs::create_symlink(root / "b/e.txt", root / "link");
    FolderWalk walk(OpenFolder(root.path()), AdmitAll);
    size_t files = 0;
    while (std::optional<FolderWalk::Entry> entry = walk.Next()) {
        int flags = ::fcntl(entry->fd.get(), F_GETFL);
        if (S_ISDIR(entry->info.st_mode)) {
            EXPECT_NE(flags & O_PATH, 0) << entry->path;
            continue;
        }
        ++files;
        char text[64] = {};
        ssize_t got = ::read(entry->fd.get(), text, sizeof text);
        std::string expected = entry->path == "link" ? "b/e.txt" : entry->path;
        EXPECT_EQ(std::string(text, static_cast<size_t>(std::max<ssize_t>(got, 0))), expected) << entry->path;
        EXPECT_EQ(entry->info.st_size, static_cast<off_t>(expected.size())) << entry->path;
        EXPECT_NE(::fcntl(entry->fd.get(), F_GETFD) & FD_CLOEXEC, 0) << entry->path;
    }
    EXPECT_EQ(files, 7u);
}

TEST(FolderWalk, AWalkGivenUpHalfwayKeepsNothingOpen)
{
    TempFolder root;
    MakeTree(root);
    size_t before = OpenDescriptors();
    for (int steps : {0, 1, 4, 5}) {  // nothing yet, a file, deep inside b/c, on the way back up
        {
            FolderWalk walk(OpenFolder(root.path()), AdmitAll);
            for (int i = 0; i < steps; ++i)
                ASSERT_TRUE(walk.Next().has_value());
        }
        EXPECT_EQ(OpenDescriptors(), before) << steps;
    }
}

// The folder uploads are stored in, with unnamed new files and with the
// hidden names used where a file system has no unnamed files: no name shows
// a file before it is named, a taken name is never written over, and a file
// never named leaves nothing.
#include "upcatch/incoming_folder.h"

#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace upcatch;
namespace fs = std::filesystem;

namespace {

using Kind = IncomingFolder::FileKind;

// Each test runs once per file kind and gets its own empty folder under /tmp, made in the
// constructor and removed with everything in it in the destructor.
class IncomingFolderTest : public ::testing::TestWithParam<Kind> {
protected:
    IncomingFolderTest()
    {
        char pattern[] = "/tmp/kx_incoming_XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~IncomingFolderTest() override { fs::remove_all(root_); }

    IncomingFolder Open()
    {
        std::optional<IncomingFolder> folder = IncomingFolder::Open(root_);
        EXPECT_TRUE(folder.has_value());
        return std::move(*folder);
    }
    // Makes a new file of this instance's kind and writes the content into it; the file has no
    // visible name until Name is called.
    IncomingFolder::NewFile Create(IncomingFolder& folder, std::string_view content)
    {
        std::optional<IncomingFolder::NewFile> file = folder.Create(GetParam());
        EXPECT_TRUE(file.has_value());
        EXPECT_TRUE(file->Write(content));
        return std::move(*file);
    }
    // Every name in the folder with its content (folders as "<dir>").
    std::map<std::string, std::string> Contents() const
    {
        std::map<std::string, std::string> contents;
        // directory_iterator also lists names starting with a dot, so any hidden file a kind
        // leaves behind shows up here.
        for (const auto& entry : fs::directory_iterator(root_))
            contents[entry.path().filename()] = entry.is_directory() ? "<dir>" : ReadText(entry.path());
        return contents;
    }
    // The same without hidden names.
    std::map<std::string, std::string> Visible() const
    {
        std::map<std::string, std::string> visible = Contents();
        // Hidden names start with a dot; dropping them shows what a look at the folder would show.
        std::erase_if(visible, [](const auto& entry) { return entry.first.starts_with('.'); });
        return visible;
    }

    fs::path root_;
};

}  // namespace

TEST_P(IncomingFolderTest, FilesShowOnlyOnceNamedAndTakeTheFirstFreeName)
{
    // A folder takes a name just as a file does: with photo.jpg a directory and photo (1).jpg a
    // file, candidates 0 and 1 are both taken.
    fs::create_directory(root_ / "photo.jpg");
    WriteText(root_ / "photo (1).jpg", "old");
    IncomingFolder folder = Open();
    IncomingFolder::NewFile first = Create(folder, "first");
    IncomingFolder::NewFile second = Create(folder, "second");
    EXPECT_TRUE(first.Write(" and more"));
    // Neither new file shows yet; only the two entries made before Open are visible.
    EXPECT_EQ(Visible(), (std::map<std::string, std::string>{{"photo.jpg", "<dir>"}, {"photo (1).jpg", "old"}}));

    EXPECT_EQ(folder.Name(first, SplitName("photo.jpg")), "photo (2).jpg");
    EXPECT_EQ(folder.Name(second, SplitName("photo.jpg")), "photo (3).jpg");
    {
        // third is named, then destroyed at the end of this block; a named file stays, as the
        // check below shows.
        IncomingFolder::NewFile third = Create(folder, "third");
        EXPECT_EQ(folder.Name(third, SplitName("README")), "README");
    }
    // Contents includes hidden names, so this equality also shows that neither kind leaves a
    // temporary entry.
    EXPECT_EQ(Contents(), (std::map<std::string, std::string>{{"photo.jpg", "<dir>"},
                                                              {"photo (1).jpg", "old"},
                                                              {"photo (2).jpg", "first and more"},
                                                              {"photo (3).jpg", "second"},
                                                              {"README", "third"}}));
    folder.Remove("README");
    EXPECT_FALSE(fs::exists(root_ / "README"));
}

TEST_P(IncomingFolderTest, FilesNeverNamedLeaveNothing)
{
    // 251 bytes plus .txt makes 255; with that name taken, candidate 1 adds " (1)" for 259 bytes,
    // and every later counter is longer still.
    const std::string longName(251, 'n');
    WriteText(root_ / (longName + ".txt"), "taken");
    IncomingFolder folder = Open();
    {
        IncomingFolder::NewFile abandoned = Create(folder, "abandoned");
        IncomingFolder::NewFile tooLong = Create(folder, "too long");
        // errno is cleared so the check below shows that Name itself set ENAMETOOLONG.
        errno = 0;
        EXPECT_EQ(folder.Name(tooLong, SplitName(longName + ".txt")), std::nullopt) << "its candidates are too long";
        EXPECT_EQ(errno, ENAMETOOLONG);
    }
    // Neither the never-named file nor the one Name refused left anything, and the taken file kept
    // its content.
    EXPECT_EQ(Contents(), (std::map<std::string, std::string>{{longName + ".txt", "taken"}}));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, IncomingFolderTest, ::testing::Values(Kind::Unnamed, Kind::HiddenName),
                         [](const auto& param) { return param.param == Kind::Unnamed ? "Unnamed" : "HiddenName"; });

TEST(IncomingFolder, AMissingFolderCannotBeOpened)
{
    EXPECT_FALSE(IncomingFolder::Open("/tmp/kx_no_such_folder_at_all/Incoming").has_value());
}

// The Web View dialog's rules without a display: its lists' column widths
// in the settings file, and the post size box's number.
#include "shell/window/dialogs/web_view_rules.h"

#include "tests/scratch_settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

uint32_t Stored(const SettingsStore& store, std::string_view name)
{
    uint32_t value = 0;
    EXPECT_TRUE(store.GetEntry(name, value)) << name;
    return value;
}

}  // namespace

// A fresh profile gets the defaults, written back at once; the last column
// fills what the others leave of the list, less the margin.
TEST(WebViewRules, MissingWidthsAreDefaultedAndWrittenBack)
{
    ScratchSettings scratch;
    SettingsStore folders = scratch.Store("Folders");
    SettingsStore exes = scratch.Store("Exes");
    EXPECT_EQ(LoadColumnWidths(folders, kFolderColumns, ListFill(500)), (std::vector<int>{100, 60, 330}));
    EXPECT_EQ(LoadColumnWidths(exes, kExeColumns, ListFill(500)), (std::vector<int>{100, 390}));
    EXPECT_EQ(Stored(folders, "Name"), 100u);
    EXPECT_EQ(Stored(folders, "Protected"), 60u);
    EXPECT_EQ(Stored(folders, "Folder"), 330u);
    EXPECT_EQ(Stored(exes, "Executable"), 100u);
    EXPECT_EQ(Stored(exes, "Name"), 390u);
    // A list too narrow for the fixed columns still shows the last one.
    ScratchSettings narrow;
    SettingsStore store = narrow.Store();
    EXPECT_GT(LoadColumnWidths(store, kFolderColumns, ListFill(100))[2], 40);
}

TEST(WebViewRules, StoredWidthsComeBackAndDamagedOnesAreReplaced)
{
    ScratchSettings scratch;
    SettingsStore folders = scratch.Store("Folders");
    StoreColumnWidths(folders, kFolderColumns, std::vector<int>{120, 70, 400});
    EXPECT_EQ(LoadColumnWidths(folders, kFolderColumns, ListFill(500)), (std::vector<int>{120, 70, 400}));

    SettingsStore exes = scratch.Store("Exes");
    exes.PutEntry("Executable", 0u);     // a column no one could find again
    exes.PutEntry("Name", 4000000000u);  // not a width at all
    EXPECT_EQ(LoadColumnWidths(exes, kExeColumns, ListFill(300)), (std::vector<int>{100, 190}));
    EXPECT_EQ(Stored(exes, "Executable"), 100u);
    EXPECT_EQ(Stored(exes, "Name"), 190u);
}

TEST(WebViewRules, PostSizeTextIsMegabytesThatNeverWrapRound)
{
    constexpr uint32_t kMost = std::numeric_limits<uint32_t>::max();
    struct Case {
        const char* text;
        uint32_t megabytes;
    } const cases[] = {
        {"4", 4},
        {"0", 0},
        {"", 0},
        {"2048", 2048},
        {"5000", 5000},
        {"0004", 4},
        {"4294967295", kMost},
        {"4294967297", kMost},
        {"99999999999999999999", kMost},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostSizeMbFromText(c.text), c.megabytes) << '"' << c.text << '"';
}

// The Web View dialog's rules without a display: its lists' column widths
// in the settings file, and the post size box's number.
#include "shell/window/dialogs/web_view_rules.h"

#include "settings/server_settings.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

uint32_t Stored(std::string_view key, std::string_view name)
{
    uint32_t value = 0;
    EXPECT_TRUE(ServerRegistry().SubKey(key).GetEntry(name, value)) << key << " " << name;
    return value;
}

}  // namespace

// A fresh profile gets the defaults, written back at once; the last column
// fills what the others leave of the list, less the margin.
TEST(WebViewRules, MissingWidthsAreDefaultedAndWrittenBack)
{
    TempProfile profile;
    EXPECT_EQ(LoadColumnWidths(kFolderColumnsKey, kFolderColumns, 500), (std::vector<int>{100, 60, 330}));
    EXPECT_EQ(LoadColumnWidths(kExeColumnsKey, kExeColumns, 500), (std::vector<int>{100, 390}));
    EXPECT_EQ(Stored("ColumnsFolders", "Name"), 100u);
    EXPECT_EQ(Stored("ColumnsFolders", "Protected"), 60u);
    EXPECT_EQ(Stored("ColumnsFolders", "Folder"), 330u);
    EXPECT_EQ(Stored("ColumnsExes", "Executable"), 100u);
    EXPECT_EQ(Stored("ColumnsExes", "Name"), 390u);
    // A list too narrow for the fixed columns still shows the last one.
    TempProfile narrow;
    EXPECT_GT(LoadColumnWidths(kFolderColumnsKey, kFolderColumns, 100)[2], 40);
}

TEST(WebViewRules, StoredWidthsComeBackAndDamagedOnesAreReplaced)
{
    TempProfile profile;
    StoreColumnWidths(kFolderColumnsKey, kFolderColumns, std::vector<int>{120, 70, 400});
    EXPECT_EQ(LoadColumnWidths(kFolderColumnsKey, kFolderColumns, 500), (std::vector<int>{120, 70, 400}));

    SettingsStore exes = ServerRegistry().SubKey(kExeColumnsKey);
    exes.PutEntry("Executable", 0u);           // a column no one could find again
    exes.PutEntry("Name", 4000000000u);        // not a width at all
    EXPECT_EQ(LoadColumnWidths(kExeColumnsKey, kExeColumns, 300), (std::vector<int>{100, 190}));
    EXPECT_EQ(Stored("ColumnsExes", "Executable"), 100u);
    EXPECT_EQ(Stored("ColumnsExes", "Name"), 190u);
}

TEST(WebViewRules, PostSizeTextIsMegabytesThatNeverWrapRound)
{
    constexpr uint32_t kMost = std::numeric_limits<uint32_t>::max();
    struct Case {
        const char* text;
        uint32_t megabytes;
    } const cases[] = {
        {"4", 4},       {"0", 0},           {"", 0},          {"2048", 2048},     {"5000", 5000},
        {"0004", 4},    {"4294967295", kMost}, {"4294967297", kMost}, {"99999999999999999999", kMost},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostSizeMbFromText(c.text), c.megabytes) << '"' << c.text << '"';
}

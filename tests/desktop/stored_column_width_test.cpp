#include "desktop/stored_column_width.h"

#include "tests/scratch_settings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr StoredColumn kOne[] = {{"Name", 60}};

uint32_t Stored(const SettingsStore& store, std::string_view name)
{
    uint32_t value = 0;
    EXPECT_TRUE(store.GetEntry(name, value)) << name;
    return value;
}

}  // namespace

// Junk from a hand-edited or damaged file falls back to the default, which
// is written back; a usable width is kept as stored.
TEST(StoredColumnWidth, DamagedOrMissingWidthsFallBackToTheDefaultWrittenBack)
{
    ScratchSettings scratch;
    SettingsStore store = scratch.Store("Software\\Kx\\Columns");
    struct Case {
        uint32_t stored;
        int width;
    } const cases[] = {
        {150, 150}, {8, 8}, {4000, 4000}, {7, 60}, {0, 60}, {4001, 60}, {0xFFFFFFFF, 60}, {0x80000000, 60},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store.PutEntry("Name", c.stored));
        EXPECT_EQ(LoadColumnWidths(store, kOne), std::vector<int>{c.width}) << c.stored;
        EXPECT_EQ(Stored(store, "Name"), static_cast<uint32_t>(c.width)) << c.stored;
    }

    constexpr StoredColumn kEmail[] = {{"Email", 225}};
    EXPECT_EQ(LoadColumnWidths(store, kEmail), std::vector<int>{225});
    EXPECT_EQ(Stored(store, "Email"), 225u);

    ASSERT_TRUE(store.PutEntry("Email", std::string_view("wide")));
    EXPECT_EQ(LoadColumnWidths(store, kEmail), std::vector<int>{225}) << "a value of another type";
}

// A filling column's default is what the list's width leaves after the
// margin and the columns before it as they were loaded, never less than
// the least it keeps; a stored width of its own wins.
TEST(StoredColumnWidth, AFillingColumnTakesWhatTheOthersLeave)
{
    constexpr StoredColumn kColumns[] = {{"Name", 100}, {"Protected", 60}, {"Folder", 0}};
    struct Case {
        const char* description;
        uint32_t storedName;  // the "Name" width stored first, 0 for none
        ColumnFill fill;
        std::vector<int> widths;
    } const cases[] = {
        {"defaults before it", 0, {500, 10, 60}, {100, 60, 330}},
        {"a stored width before it", 200, {500, 10, 60}, {200, 60, 230}},
        {"a narrow list", 0, {100, 10, 60}, {100, 60, 60}},
        {"no margin", 0, {300, 0, 40}, {100, 60, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ScratchSettings scratch;
        SettingsStore store = scratch.Store();
        if (c.storedName)
            store.PutEntry("Name", c.storedName);
        EXPECT_EQ(LoadColumnWidths(store, kColumns, c.fill), c.widths);
        EXPECT_EQ(Stored(store, "Folder"), static_cast<uint32_t>(c.widths[2]));
    }

    ScratchSettings scratch;
    SettingsStore store = scratch.Store();
    StoreColumnWidths(store, kColumns, std::vector<int>{120, 70, 400});
    EXPECT_EQ(LoadColumnWidths(store, kColumns, {500, 10, 60}), (std::vector<int>{120, 70, 400}));
}

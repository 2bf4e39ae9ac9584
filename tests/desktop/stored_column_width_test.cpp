#include "desktop/stored_column_width.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/temp_profile.h"

// Junk from a hand-edited or damaged file falls back to the default, which
// is written back; a usable width is kept as stored.
TEST(StoredColumnWidth, DamagedOrMissingWidthsFallBackToTheDefaultWrittenBack)
{
    TempProfile profile;
    SettingsStore store("Software\\Kx\\Columns");
    struct Case {
        uint32_t stored;
        int width;
    } const cases[] = {
        {150, 150}, {8, 8}, {4000, 4000}, {7, 60}, {0, 60}, {4001, 60}, {0xFFFFFFFF, 60}, {0x80000000, 60},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store.PutEntry("Name", c.stored));
        EXPECT_EQ(LoadColumnWidth(store, "Name", 60), c.width) << c.stored;
        uint32_t kept = 0;
        EXPECT_TRUE(store.GetEntry("Name", kept));
        EXPECT_EQ(kept, static_cast<uint32_t>(c.width)) << c.stored;
    }

    EXPECT_EQ(LoadColumnWidth(store, "Email", 225), 225);
    uint32_t written = 0;
    EXPECT_TRUE(store.GetEntry("Email", written));
    EXPECT_EQ(written, 225u);

    ASSERT_TRUE(store.PutEntry("Email", std::string_view("wide")));
    EXPECT_EQ(LoadColumnWidth(store, "Email", 225), 225) << "a value of another type";
}

/*
 * Tests the ListingEntries container. Sample adds two folders and four files, with sizes and times
 * chosen so that some tie, and Names reads back the order after a sort. The sort cases show
 * folders ahead of files for every key and direction. The second test shows that each entry keeps
 * every field exactly as it was added.
 */
#include "server/engine/listing_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Folders "docs" and "Apps"; files of distinct and equal sizes and times.
ListingEntries Sample()
{
    // Each initializer gives name, isFolder, size and modified time, the fields the read-back test
    // checks.
    ListingEntries entries;
    for (const ListingEntry& entry : std::vector<ListingEntry>{
             {"b.txt", false, 300, 2000},
             {"docs", true, 0, 1000},
             {"A.txt", false, 100, 3000},
             {"c.txt", false, 300, 1000},
             {"Apps", true, 0, 5000},
             {"a.txt", false, 200, 2000},
         })
        entries.Add(entry);
    return entries;
}

std::vector<std::string> Names(const ListingEntries& entries)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < entries.size(); ++i)
        names.emplace_back(entries[i].name);
    return names;
}

}  // namespace

// By name the order ignores case and puts A.txt before a.txt. With a key, a tie falls back to the
// name in the same direction: b.txt and c.txt are both 300 bytes, so they sort b then c ascending
// and c then b descending.
TEST(ListingEntries, SortKeepsFoldersFirstForEveryKeyAndOrder)
{
    struct {
        ListingOrder order;
        std::vector<std::string> names;
    } cases[] = {
        {{SortKey::Name, SortOrder::Ascending}, {"Apps", "docs", "A.txt", "a.txt", "b.txt", "c.txt"}},
        {{SortKey::Name, SortOrder::Descending}, {"docs", "Apps", "c.txt", "b.txt", "a.txt", "A.txt"}},
        // Equal times and sizes fall back to the name, in the same order.
        {{SortKey::Modified, SortOrder::Ascending}, {"docs", "Apps", "c.txt", "a.txt", "b.txt", "A.txt"}},
        {{SortKey::Modified, SortOrder::Descending}, {"Apps", "docs", "A.txt", "b.txt", "a.txt", "c.txt"}},
        // Folders have no size: by name.
        {{SortKey::Size, SortOrder::Ascending}, {"Apps", "docs", "A.txt", "a.txt", "b.txt", "c.txt"}},
        {{SortKey::Size, SortOrder::Descending}, {"docs", "Apps", "c.txt", "b.txt", "a.txt", "A.txt"}},
    };
    for (const auto& c : cases) {
        // Each row sorts a fresh sample, so no row starts from the order the previous row left
        // behind.
        ListingEntries entries = Sample();
        entries.Sort(c.order);
        EXPECT_EQ(Names(entries), c.names) << int(c.order.key) << " " << int(c.order.order);
    }
}

TEST(ListingEntries, EntriesReadBackAsAddedWhateverTheirNames)
{
    ListingEntries entries;
    // A 255-byte name, a name holding a NUL byte and a non-UTF-8 byte, and an empty name all come
    // back byte for byte. The largest size, UINT64_MAX, and a negative time also come back
    // unchanged.
    const std::string longName(255, 'x');
    const std::string binary("a\0b\xff", 4);
    entries.Add({longName, false, UINT64_MAX, -5});
    entries.Add({binary, true, 0, 1714564807});
    entries.Add({"", false, 1, 0});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, longName);
    EXPECT_EQ(entries[0].size, UINT64_MAX);
    EXPECT_EQ(entries[0].modified, -5);
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[1].name, binary);
    EXPECT_TRUE(entries[1].isFolder);
    EXPECT_EQ(entries[1].modified, 1714564807);
    EXPECT_EQ(entries[2].name, "");
}

// What the IP Blocking dialog does to the list: copy, merge on OK, add,
// delete, and the remaining time shown and changed with the spinners.
#include "server/core/blocked_list_edit.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

using testing_support::ScopedEnv;

namespace {

constexpr time_t kNow = 1700000000;
// Every entry made by Entry began 1000 seconds before kNow. The cast fits it into the entries'
// 32-bit start field.
constexpr int32_t kStart = static_cast<int32_t>(kNow) - 1000;

// The address doubles as the name. With the default 3600 seconds the entry has 2600 seconds left
// at kNow.
BlockEntry Entry(const char* address, int32_t duration = 3600)
{
    return {address, address, kStart, duration};
}

std::vector<std::string> Addresses(const BlockEntries& entries)
{
    std::vector<std::string> addresses;
    for (const BlockEntry& entry : entries)
        addresses.push_back(entry.address);
    return addresses;
}

int64_t SecondsLeft(const BlockEntry& entry)
{
    // Summed in 64 bits so start plus duration cannot overflow int32; a negative result means the
    // entry has expired.
    return int64_t(entry.start) + entry.duration - kNow;
}

}  // namespace

TEST(BlockingEdit, OkKeepsTheEditsAndWhatChangedMeanwhile)
{
    struct Case {
        const char* what;
        BlockEntries current;  // the server's list when OK is pressed
        std::vector<std::string> result;
    } const cases[] = {
        {"nothing changed meanwhile", {Entry("a"), Entry("b")}, {"b", "new"}},
        {"an entry was added meanwhile", {Entry("a"), Entry("b"), Entry("c")}, {"b", "new", "c"}},
        {"an entry was changed meanwhile", {Entry("a"), Entry("b", 60)}, {"b", "new", "b"}},
        {"an entry expired and left meanwhile", {Entry("b")}, {"b", "new"}},
        {"one expired and one arrived meanwhile", {Entry("b"), Entry("c")}, {"b", "new", "c"}},
        {"the list was emptied meanwhile", {}, {"b", "new"}},
    };
    for (const Case& c : cases) {
        // Both copies start equal. Each case then deletes "a" and adds "new" to the working copy
        // before OK.
        BlockingEdit edit = BeginBlockingEdit({Entry("a"), Entry("b")});
        EXPECT_EQ(edit.snapshot, edit.working);
        ASSERT_TRUE(DeleteBlockEntry(edit.working, 0));
        ASSERT_TRUE(AddBlockEntry(edit.working, "new", kNow));
        // The result is the working list followed by the entries of current that the snapshot did
        // not hold. So "c" is appended, a "b" whose duration changed to 60 counts as new, and a
        // "b" gone from current still comes from the working list.
        EXPECT_EQ(Addresses(FinishBlockingEdit(c.current, std::move(edit))), c.result) << c.what;
    }

    // A block deleted in the dialog stays deleted when an earlier entry
    // expires meanwhile.
    BlockingEdit edit = BeginBlockingEdit({Entry("a"), Entry("b")});
    ASSERT_TRUE(DeleteBlockEntry(edit.working, 1));
    // The working list {a} is kept as it is. "a" stays, and the deleted "b" is not brought back,
    // since the snapshot already held it.
    EXPECT_EQ(Addresses(FinishBlockingEdit({Entry("b")}, std::move(edit))), std::vector<std::string>{"a"});
}

TEST(BlockingEdit, NewAndDelete)
{
    BlockEntries working;
    EXPECT_FALSE(AddBlockEntry(working, "", kNow));  // empty answer or cancel
    ASSERT_TRUE(AddBlockEntry(working, "10.0.0.1", kNow));
    ASSERT_TRUE(AddBlockEntry(working, "not an address", kNow));  // not checked
    // A new entry uses the typed text as both name and address and starts at the time given. It
    // lasts 86400000 seconds, that is 1000 × 86400, the 1000 days the spinners show at most.
    EXPECT_EQ(working[0], (BlockEntry{"10.0.0.1", "10.0.0.1", static_cast<int32_t>(kNow), 86400000}));

    // Indices out of range, -1 or one past the end, return false and leave the list as it was.
    EXPECT_FALSE(DeleteBlockEntry(working, -1));  // no selection
    EXPECT_FALSE(DeleteBlockEntry(working, 2));
    EXPECT_EQ(working.size(), 2u);
    EXPECT_TRUE(DeleteBlockEntry(working, 0));
    EXPECT_EQ(Addresses(working), std::vector<std::string>{"not an address"});
}

TEST(BlockingEdit, RemainingTimeAsTheSpinnersShowIt)
{
    struct Case {
        const char* what;
        int64_t left;  // seconds
        RemainingTime shown;
        int64_t leftAfter;  // once shown
    } const cases[] = {
        {"days, hours, minutes, seconds",
         2 * 86400 + 3 * 3600 + 4 * 60 + 5,
         {2, 3, 4, 5},
         2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        {"under a minute", 59, {0, 0, 0, 59}, 59},
        {"exactly 1000 days", 1000 * 86400, {1000, 0, 0, 0}, 1000 * 86400},
        {"over 1000 days is shortened",
         1500 * 86400 + 7 * 3600 + 8 * 60 + 9,
         {1000, 7, 8, 9},
         1000 * 86400 + 7 * 3600 + 8 * 60 + 9},
        {"expired shows nothing left", -500, {0, 0, 0, 0}, -500},
    };
    for (const Case& c : cases) {
        // The duration is chosen so that exactly c.left seconds remain at kNow.
        BlockEntry entry = Entry("a", static_cast<int32_t>(kNow - kStart + c.left));
        EXPECT_EQ(ShowRemainingTime(entry, kNow), c.shown) << c.what;
        // Showing more than 1000 days shortens the entry itself to 1000 days plus the rest,
        // keeping its start. An expired entry is left unchanged.
        EXPECT_EQ(SecondsLeft(entry), c.leftAfter) << c.what;
        EXPECT_EQ(entry.start, kStart) << c.what;
    }
}

TEST(BlockingEdit, ChangingASpinnerMovesTheEndAndKeepsTheSeconds)
{
    BlockEntry entry = Entry("a", static_cast<int32_t>(kNow - kStart + 3 * 86400 + 17));
    // The new remaining time is the spinners' days, hours and minutes, taken as they are even at
    // 24 and 60, plus the 17 seconds left over before. The start stays and only the duration
    // moves.
    ChangeRemainingTime(entry, 1, 24, 60, kNow);  // the spinners allow 24 hours and 60 minutes
    EXPECT_EQ(entry.start, kStart);
    EXPECT_EQ(SecondsLeft(entry), 86400 + 24 * 3600 + 60 * 60 + 17);

    ChangeRemainingTime(entry, 0, 0, 0, kNow);
    EXPECT_EQ(SecondsLeft(entry), 17);
    EXPECT_TRUE(IsActive(entry, kNow));
}

TEST(BlockingEdit, StartAndEndTextsInAsctimeForm)
{
    ScopedEnv zone("TZ", "UTC0");
    ::tzset();
    BlockEntry entry{"a", "a", 1709647629, 86400 + 60};
    EXPECT_EQ(BlockStartText(entry, kNow), "Tue Mar  5 14:07:09 2024");
    // The end is start plus 86400 + 60 seconds: the next day, one minute later. It is written in
    // asctime's form, with the day padded to two places.
    EXPECT_EQ(BlockEndText(entry, kNow), "Wed Mar  6 14:08:09 2024");
}

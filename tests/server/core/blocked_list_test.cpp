// The blocked-address list and its file: how a hand-edited file is read,
// when the file is read again and rewritten, expiry, and the address test.
#include "server/core/blocked_list.h"

#include "server/core/blocked_list_file.h"
#include "settings/server_settings.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <thread>

using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

constexpr time_t kNow = 1700000000;

// A line in the file's own form. It holds the address, the address again as name, then start and
// duration, tab-separated and ending in CR LF.
std::string Line(const char* address, time_t start, int32_t duration)
{
    return std::string(address) + "\t" + address + "\t" + std::to_string(start) + "\t" + std::to_string(duration) +
           "\r\n";
}

std::vector<std::string> Addresses(const BlockedList& list)
{
    std::vector<std::string> addresses;
    for (const BlockEntry& entry : list.entries())
        addresses.push_back(entry.address);
    return addresses;
}

// Writes the same number of bytes in place and puts the file's times back,
// so that its identity (inode, size, last write) stays what it was.
void RewriteKeepingIdentity(const std::string& path, std::string_view text)
{
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The size must match, or the identity would differ on size alone.
    ASSERT_EQ(text.size(), static_cast<size_t>(before.st_size));
    WriteText(path, text);
    // utimensat takes access time first, then modification time. Setting both back with their
    // nanoseconds makes the last write read exactly as before.
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class BlockedListFile : public ::testing::Test {
protected:
    // This runs after all members are built. folder is declared before path, which is built from
    // it, and list comes after both.
    BlockedListFile() { list.SetPath(path); }

    // The list becomes `entries`, whatever the file held.
    void Replace(const BlockEntries& entries)
    {
        // The callback ignores the list it is handed and returns the given entries whole.
        list.Edit([&](BlockEntries) { return entries; }, kNow);
    }

    TempFolder folder;
    std::string path = folder / "Blocked Addresses.txt";
    BlockedList list;
};

}  // namespace

TEST(BlockLine, IsReadLikeAHandEditedFile)
{
    using enum BlockLineFault;
    struct Case {
        const char* what;
        std::string piece;
        bool entry;
        std::string address;
        std::string name;
        int32_t start;
        int32_t duration;
        BlockLineFault fault;
    } const cases[] = {
        {"as written", "10.0.0.1\tten.example\t100\t200\r\n", true, "10.0.0.1", "ten.example", 100, 200, None},
        {"blanks around and between", "   10.0.0.1    name  100   200   ", true, "10.0.0.1", "name", 100, 200, None},
        {"IPv6", "2001:db8::5\tname\t100\t200\r\n", true, "2001:db8::5", "name", 100, 200, None},
        {"IPv4 prefix", "192.0.2.0/24 name 100 200", true, "192.0.2.0/24", "name", 100, 200, None},
        {"IPv6 prefix", "2001:db8:1:2::/64 name 100 200", true, "2001:db8:1:2::/64", "name", 100, 200, None},
        {"signs", "10.0.0.1 name -5 +7", true, "10.0.0.1", "name", -5, 7, None},
        {"words after the numbers", "10.0.0.1 name 100 200 more", true, "10.0.0.1", "name", 100, 200, None},
        {"address only", "10.0.0.1\n", true, "10.0.0.1", "", 0, 0, NoTimes},
        {"no numbers", "10.0.0.1 name", true, "10.0.0.1", "name", 0, 0, NoTimes},
        {"no duration", "10.0.0.1 name 100", true, "10.0.0.1", "name", 100, 0, NoTimes},
        {"a word where the start should be", "10.0.0.1 name x 200", true, "10.0.0.1", "name", 0, 0, NoTimes},
        {"digits run into letters", "10.0.0.1 name 100x 200", true, "10.0.0.1", "name", 100, 0, NoTimes},
        {"blank inside the address", "10.0. 0.1\tname\t100\t200", true, "10.0.", "0.1", 0, 0, NoTimes},
        {"a name, not an address", "localhost\tlocalhost\t100\t200", true, "localhost", "localhost", 100, 200,
         NotAnAddress},
        {"a bad IPv6 address", "2001:db8::zz n 100 200", true, "2001:db8::zz", "n", 100, 200, NotAnAddress},
        {"a bad prefix length", "192.0.2.0/33 n 100 200", true, "192.0.2.0/33", "n", 100, 200, NotAnAddress},
        {"numbers beyond 32 bits saturate", "a n 99999999999 -99999999999", true, "a", "n", INT32_MAX, INT32_MIN,
         NotAnAddress},
        {"words over 127 characters are cut", std::string(130, 'a') + " " + std::string(200, 'n') + " 1 2", true,
         std::string(127, 'a'), std::string(127, 'n'), 1, 2, NotAnAddress},
        {"blank piece", " \t\r\n", false, "", "", 0, 0, None},
        {"empty piece", "", false, "", "", 0, 0, None},
    };
    // Address, name, start and duration are the first four blank-separated words, and later words
    // are ignored. A missing or non-numeric start or duration gives NoTimes, keeping what was read
    // ("100x" still yields start 100). NoTimes outranks NotAnAddress: "10.0." is no address, yet
    // the fault is NoTimes because its start word is "name". A piece of blanks alone yields no
    // line.
    for (const Case& c : cases) {
        std::optional<BlockLine> line = ParseBlockLine(c.piece);
        ASSERT_EQ(line.has_value(), c.entry) << c.what;
        if (!line)
            continue;
        EXPECT_EQ(line->entry.address, c.address) << c.what;
        EXPECT_EQ(line->entry.name, c.name) << c.what;
        EXPECT_EQ(line->entry.start, c.start) << c.what;
        EXPECT_EQ(line->entry.duration, c.duration) << c.what;
        EXPECT_EQ(line->fault, c.fault) << c.what;
    }
    // The entry lists name before address, but the line writes the address first.
    EXPECT_EQ(FormatBlockLine({"name", "10.0.0.1", -5, 86400000}), "10.0.0.1\tname\t-5\t86400000\r\n");
}

TEST(BlockEntry, IsActiveWhileLessThanItsDurationHasPassed)
{
    struct Case {
        const char* what;
        int64_t start;
        int32_t duration;
        time_t when;
        bool active;
    } const cases[] = {
        {"inside", kNow - 10, 20, kNow, true},
        {"at its end", kNow - 20, 20, kNow, false},
        {"one second before its end", kNow - 19, 20, kNow, true},
        {"duration 0", kNow, 0, kNow, false},
        {"start in the future, no duration", kNow + 100, 0, kNow, true},
        {"start in the past beyond its duration", kNow - 1000, 999, kNow, false},
        {"started after 2038 (negative in 32 bits)", INT32_MIN + 5, 100, time_t(INT32_MAX) + 10, true},
        {"and expired after 2038", INT32_MIN + 5, 100, time_t(INT32_MAX) + 200, false},
    };
    for (const Case& c : cases) {
        // An entry is active while less than its duration has passed, so at its end it is not, and
        // a future start is active even with duration 0. INT32_MIN + 5 counts as 2^31 + 5: at 2^31
        // - 1 + 10 only 4 of its 100 seconds have passed, and at 2^31 - 1 + 200, 194 have.
        BlockEntry entry{"n", "a", static_cast<int32_t>(c.start), c.duration};
        EXPECT_EQ(IsActive(entry, c.when), c.active) << c.what;
    }
}

TEST(BlockText, LongLinesAreReadInPiecesAndInactiveEntriesDropped)
{
    std::string first = "10.0.0.1 a " + std::to_string(kNow) + " 100";
    first.resize(kBlockLinePieceChars, ' ');  // the next entry starts the second piece of this line
    std::string text = first + "10.0.0.2 b " + std::to_string(kNow) + " 100\r\n" + "10.0.0.3 c " +
                       std::to_string(kNow - 100) + " 50\r\n" +                               // expired
                       "\r\n   \r\n" + "10.0. 0.4 d " + std::to_string(kNow) + " 100\r\n" +   // split address: no times
                       "10.0.0.5 e " + std::to_string(kNow + 60) + "\n" +                     // no duration
                       std::string(254, ' ') + "\n10.0.0.6 f 0 " + std::to_string(kNow + 5);  // no line end
    BlockFileRead file = ParseBlockFile(text, kNow);
    std::vector<std::string> addresses;
    for (const BlockEntry& entry : file.entries)
        addresses.push_back(entry.address);
    EXPECT_EQ(addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.6"}));

    // The lines without their times are kept, and reported by their line.
    ASSERT_EQ(file.unread.size(), 2u);
    EXPECT_EQ(file.unread[0].text, "10.0. 0.4 d " + std::to_string(kNow) + " 100");
    EXPECT_EQ(file.unread[0].entriesBefore, 2u);
    EXPECT_EQ(file.unread[1].text, "10.0.0.5 e " + std::to_string(kNow + 60));
    EXPECT_EQ(file.unread[1].entriesBefore, 2u);
    ASSERT_EQ(file.problems.size(), 2u);
    EXPECT_EQ(file.problems[0].lineNumber, 5u);
    EXPECT_EQ(file.problems[0].text, file.unread[0].text);
    EXPECT_EQ(file.problems[1].lineNumber, 6u);
    EXPECT_EQ(file.problems[1].fault, BlockLineFault::NoTimes);

    BlockFileRead empty = ParseBlockFile("", kNow);
    EXPECT_TRUE(empty.entries.empty() && empty.unread.empty() && empty.problems.empty());
}

TEST(BlockText, UnreadLinesAreWrittenBackInTheirPlaces)
{
    std::string text = "just 192.0.2.1\r\n" + Line("10.0.0.1", kNow, 100) + Line("10.0.0.2", kNow - 100, 50) +
                       "192.0.2.9\r\n" + Line("10.0.0.3", kNow, 100) + "  trailing  words \n";
    BlockFileRead file = ParseBlockFile(text, kNow);
    // The expired entry goes; the rest stays byte for byte where it was.
    EXPECT_EQ(FormatBlockFile(file.entries, file.unread, kNow), "just 192.0.2.1\r\n" + Line("10.0.0.1", kNow, 100) +
                                                                    "192.0.2.9\r\n" + Line("10.0.0.3", kNow, 100) +
                                                                    "trailing  words\r\n");
    // Entries taken out or added: the unread lines stay after as many
    // entries as far as there are, and the rest follow at the end.
    EXPECT_EQ(FormatBlockFile({}, file.unread, kNow), "just 192.0.2.1\r\n192.0.2.9\r\ntrailing  words\r\n");
    // With entriesBefore of 0, 1 and 2, the unread lines go before the first entry, after the
    // first and after the second.
    BlockEntries more{{"10.0.0.7", "10.0.0.7", int32_t(kNow), 100}, {"10.0.0.8", "10.0.0.8", int32_t(kNow), 100}};
    EXPECT_EQ(FormatBlockFile(more, file.unread, kNow), "just 192.0.2.1\r\n" + Line("10.0.0.7", kNow, 100) +
                                                            "192.0.2.9\r\n" + Line("10.0.0.8", kNow, 100) +
                                                            "trailing  words\r\n");
    // Without unread lines the file is just the entries in order.
    EXPECT_EQ(FormatBlockFile(more, {}, kNow), Line("10.0.0.7", kNow, 100) + Line("10.0.0.8", kNow, 100));
}

TEST(BlockText, ProblemsNameTheFileTheLineAndWhatBecomesOfIt)
{
    // The text holds path, line number and the line as read, then what becomes of it, worded for
    // each fault.
    EXPECT_EQ(BlockLineProblemText("/d/Blocked Addresses.txt", {3, "192.0.2.9 x", BlockLineFault::NoTimes}),
              "/d/Blocked Addresses.txt:3: \"192.0.2.9 x\" has no start and duration in seconds after the address "
              "and a name; the line is kept as it stands and blocks nobody");
    EXPECT_EQ(BlockLineProblemText("/d/Blocked Addresses.txt", {12, "localhost n 1 2", BlockLineFault::NotAnAddress}),
              "/d/Blocked Addresses.txt:12: \"localhost n 1 2\": the address is neither an IP address nor a prefix "
              "(such as 192.0.2.7, 192.0.2.0/24 or 2001:db8:1:2::/64); the entry blocks nobody");
}

TEST_F(BlockedListFile, BlocksTheAddressWhileActive)
{
    WriteText(path, Line("10.0.0.1", kNow - 10, 20) + Line("10.0.0.2", kNow - 100, 50));
    list.Refresh(kNow);
    EXPECT_TRUE(list.IsBlocked("10.0.0.1", kNow));
    EXPECT_FALSE(list.IsBlocked("10.0.0.2", kNow));   // expired when read
    EXPECT_FALSE(list.IsBlocked("10.0.0.10", kNow));  // whole text only
    EXPECT_FALSE(list.IsBlocked("10.0.0.", kNow));
    EXPECT_FALSE(list.IsBlocked("10.0.0.1 ", kNow));
    // Expiry counts between refreshes too.
    EXPECT_TRUE(list.IsBlocked("10.0.0.1", kNow + 9));
    EXPECT_FALSE(list.IsBlocked("10.0.0.1", kNow + 10));
}

TEST_F(BlockedListFile, EntriesAndTheClientsTheyCatch)
{
    WriteText(path, Line("192.0.2.7", kNow, 3600) + Line("198.51.100.0/24", kNow, 3600) +
                        Line("2001:db8:1:2::/64", kNow, 3600) + Line("2001:DB8::5", kNow, 3600) +
                        Line("localhost", kNow, 3600) + Line("0.0.0.0", kNow, 3600) +
                        Line("10.0.0.0/8", kNow - 100, 50));  // expired
    list.Refresh(kNow);
    struct Case {
        const char* client;
        bool blocked;
    } const cases[] = {
        {"192.0.2.7", true},
        {"::ffff:192.0.2.7", true},  // an IPv4 client on a dual-stack socket
        {"192.0.2.8", false},
        {"198.51.100.0", true},
        {"198.51.100.255", true},
        {"::ffff:198.51.100.1", true},
        {"198.51.101.1", false},
        {"2001:db8:1:2:abcd:ef01:2345:6789", true},  // anywhere in the /64
        {"2001:db8:1:3::1", false},
        {"2001:db8::5", true},
        {"2001:db8:0:0:0:0:0:5", true},
        {"2001:db8::6", false},
        {"10.1.1.1", false},  // its entry has expired
        {"localhost", false},
        {"0.0.0.1", false},
        {"::", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.IsBlocked(c.client, kNow), c.blocked) << c.client;
    // The overload taking a parsed IpAddress applies the same expiry: 3600 seconds after its start
    // the prefix no longer blocks.
    EXPECT_TRUE(list.IsBlocked(*IpAddress::Parse("2001:db8:1:2::99"), kNow));
    EXPECT_FALSE(list.IsBlocked(*IpAddress::Parse("2001:db8:1:2::99"), kNow + 3600));
}

TEST_F(BlockedListFile, LinesThatAreNoEntryAreKeptAndReportedWithTheirLine)
{
    // Called first to empty what earlier tests left, so the comparison below sees only this file's
    // problems.
    TakeSettingsProblems();
    const std::string unread = "192.0.2.9 by hand\r\n";
    WriteText(path, Line("10.0.0.1", kNow - 100, 50) + unread + Line("localhost", kNow, 3600) +
                        Line("2001:db8::5", kNow, 3600));
    list.Refresh(kNow);
    // The expired first line is gone from the rewritten file. The unread line stays, and so does
    // localhost, kept as an entry that blocks nobody.
    EXPECT_EQ(ReadText(path), unread + Line("localhost", kNow, 3600) + Line("2001:db8::5", kNow, 3600));
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"localhost", "2001:db8::5"}));
    EXPECT_FALSE(list.IsBlocked("192.0.2.9", kNow));
    // Line numbers are those of the file as read, counting the expired first line, so the unread
    // line is 2 and localhost is 3.
    EXPECT_EQ(TakeSettingsProblems(),
              (std::vector<std::string>{
                  BlockLineProblemText(path, {2, "192.0.2.9 by hand", BlockLineFault::NoTimes}),
                  BlockLineProblemText(path, {3, "localhost\tlocalhost\t" + std::to_string(kNow) + "\t3600",
                                              BlockLineFault::NotAnAddress})}));

    // The dialog's OK and a later expiry keep the unread line in its place.
    list.Edit(
        [](BlockEntries current) {
            current.erase(current.begin());
            current.push_back({"192.0.2.0/24", "192.0.2.0/24", int32_t(kNow), 60});
            return current;
        },
        kNow);
    // The callback erased localhost, the first entry. The unread line had no entries before it, so
    // it stays first.
    EXPECT_EQ(ReadText(path), unread + Line("2001:db8::5", kNow, 3600) + Line("192.0.2.0/24", kNow, 60));
    EXPECT_TRUE(list.IsBlocked("192.0.2.9", kNow));
    // At kNow + 60 the 60-second prefix has expired, so the file is rewritten without it.
    list.Refresh(kNow + 60);
    EXPECT_EQ(ReadText(path), unread + Line("2001:db8::5", kNow, 3600));
    EXPECT_TRUE(TakeSettingsProblems().empty()) << "each problem is told once";
}

TEST_F(BlockedListFile, RefreshFollowsTheFile)
{
    // With no file the list is empty and no file is created.
    list.Refresh(kNow);  // no file yet
    EXPECT_TRUE(list.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(path));

    // Added by hand, in the loose form people type.
    WriteText(path, "10.0.0.1   someone   " + std::to_string(kNow) + "   3600\n");
    list.Refresh(kNow);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(list.entries()[0].name, "someone");
    EXPECT_EQ(ReadText(path), "10.0.0.1\tsomeone\t" + std::to_string(kNow) + "\t3600\r\n");  // in the file's own form

    WriteText(path, ReadText(path) + Line("10.0.0.2", kNow, 3600));
    // Appending changes the file's size and last write, so this refresh reads it.
    list.Refresh(kNow + 1);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

    std::filesystem::remove(path);
    list.Refresh(kNow + 2);
    // A removed file empties the list.
    EXPECT_TRUE(list.entries().empty());
    EXPECT_FALSE(list.IsBlocked("10.0.0.1", kNow + 2));
}

TEST_F(BlockedListFile, ExpiredEntriesLeaveTheFileAtTheNextRefresh)
{
    WriteText(path, "10.0.0.1 one " + std::to_string(kNow) + " 10\n" + Line("10.0.0.2", kNow - 100, 50) +
                        Line("10.0.0.3", kNow, 0) + Line("10.0.0.4", kNow, 3600));
    list.Refresh(kNow);
    // Rewritten in the file's own form, without the expired lines.
    EXPECT_EQ(ReadText(path), "10.0.0.1\tone\t" + std::to_string(kNow) + "\t10\r\n" + Line("10.0.0.4", kNow, 3600));

    // The file is unchanged, but an entry has expired since: rewritten again.
    list.Refresh(kNow + 10);
    EXPECT_EQ(ReadText(path), Line("10.0.0.4", kNow, 3600));
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.4"});
}

TEST_F(BlockedListFile, FileThatNeedsNoChangeIsNotWritten)
{
    // Rewriting a file that is still being edited could undo the edit, so a
    // file holding just what would be written is left alone.
    WriteText(path, Line("10.0.0.1", kNow, 3600));
    // UTIME_OMIT leaves the access time alone while the last write is set into the past. A rewrite
    // by Refresh would move the last write away from kNow - 50.
    timespec times[2] = {{0, UTIME_OMIT}, {kNow - 50, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    list.Refresh(kNow);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.1"});
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, kNow - 50);
}

TEST_F(BlockedListFile, OwnRewriteDoesNotCountAsAChange)
{
    WriteText(path, Line("10.0.0.1", kNow, 3600) + Line("10.0.0.2", kNow - 100, 50));
    list.Refresh(kNow);  // drops 10.0.0.2 and rewrites the file
    ASSERT_EQ(ReadText(path), Line("10.0.0.1", kNow, 3600));

    // The identity recorded is the rewritten file's: a content that keeps
    // it is not read.
    RewriteKeepingIdentity(path, Line("10.0.0.9", kNow, 3600));
    list.Refresh(kNow + 1);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.1"});

    // A new last-write time is seen.
    timespec times[2] = {{0, UTIME_OMIT}, {kNow + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Only the last-write time changed, yet the new content is read.
    list.Refresh(kNow + 2);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.9"});
}

TEST_F(BlockedListFile, ServingLooksAtTheFileAtMostOnceASecond)
{
    // Checks come at least 1000 ticks apart. So 5999, after the check at 5000, does not look at
    // the file, and 6000 does.
    list.RefreshWhenDue(kNow, 5000);  // no file yet
    WriteText(path, Line("10.0.0.1", kNow, 3600));
    list.RefreshWhenDue(kNow, 5999);
    EXPECT_TRUE(list.entries().empty());
    list.RefreshWhenDue(kNow, 6000);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.1"});

    // Another file is read at once.
    WriteText(path, Line("10.0.0.2", kNow, 3600));
    // SetPath makes the next RefreshWhenDue read at once, here only 1 tick after the last check.
    list.SetPath(path);
    list.RefreshWhenDue(kNow, 6001);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.2"});
}

TEST_F(BlockedListFile, SettingThePathForgetsTheRecordedIdentity)
{
    WriteText(path, Line("10.0.0.1", kNow, 3600));
    list.Refresh(kNow);
    RewriteKeepingIdentity(path, Line("10.0.0.2", kNow, 3600));
    // After SetPath, even the same path with an unchanged identity is read again.
    list.SetPath(path);
    list.Refresh(kNow);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.2"});
}

TEST_F(BlockedListFile, EditWritesTheActiveEntries)
{
    Replace({{"one", "10.0.0.1", static_cast<int32_t>(kNow), 3600},
             {"two", "10.0.0.2", static_cast<int32_t>(kNow - 100), 50}});
    EXPECT_EQ(ReadText(path), "10.0.0.1\tone\t" + std::to_string(kNow) + "\t3600\r\n");
    EXPECT_EQ(list.entries().size(), 2u);  // the list is taken as given
    list.Refresh(kNow);                    // 10.0.0.2 has expired: read back from the file
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.1"});
}

// The IP Blocking dialog's OK meets what another program wrote meanwhile.
TEST_F(BlockedListFile, EditStartsFromTheFileAsItIsThen)
{
    WriteText(path, Line("10.0.0.1", kNow, 3600));
    list.Refresh(kNow);
    WriteText(path, Line("10.0.0.1", kNow, 3600) + Line("10.0.0.2", kNow, 3600));  // --block, say
    BlockEntries seen;
    list.Edit(
        [&](BlockEntries current) {
            seen = current;
            current.push_back({"10.0.0.3", "10.0.0.3", static_cast<int32_t>(kNow), 3600});
            return current;
        },
        kNow);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    // Edit writes its result back, so the line the other program added is kept.
    EXPECT_EQ(ReadText(path),
              Line("10.0.0.1", kNow, 3600) + Line("10.0.0.2", kNow, 3600) + Line("10.0.0.3", kNow, 3600));
}

TEST_F(BlockedListFile, ReaderAtAnyMomentFindsAWholeFile)
{
    BlockEntries entries{{"one", "10.0.0.1", static_cast<int32_t>(kNow), 3600}};
    Replace(entries);
    const std::string whole = ReadText(path);
    std::atomic<bool> done = false;
    // Written only by the reader thread and read only after join, which orders the two.
    int partial = 0;
    std::thread reader([&] {
        while (!done)
            partial += ReadText(path) != whole;
    });
    // Each Replace writes the same content. The reader counts any read that differs from the whole
    // file, such as an empty or half-written one.
    for (int i = 0; i < 300; ++i)
        Replace(entries);
    done = true;
    reader.join();
    EXPECT_EQ(partial, 0);
}

TEST_F(BlockedListFile, FileThatCannotBeRewrittenKeepsItsLines)
{
    // Root can write a read-only file, so the failed rewrite could not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop root";
    std::string text = Line("10.0.0.1", kNow, 3600) + Line("10.0.0.2", kNow - 100, 50);
    WriteText(path, text);
    ::chmod(path.c_str(), 0444);
    // The rewrite fails on the read-only file, so it keeps both lines, while the list still drops
    // the expired 10.0.0.2.
    list.Refresh(kNow);
    EXPECT_EQ(ReadText(path), text);
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.1"});
    list.Refresh(kNow + 1);  // unchanged file, nothing newly expired: not read again
    EXPECT_EQ(Addresses(list), std::vector<std::string>{"10.0.0.1"});
}

// Entity tags, the range start, and the status each mix of conditional
// headers leads to.
#include "server/engine/validators.h"

#include "server/engine/http_status.h"

#include <gtest/gtest.h>

namespace {

constexpr time_t kFileTime = 784111777;
// Every case shares this time and size. 1000 is 3e8 in hex, which is why 3e8 is the middle field
// of each expected tag.
constexpr uint64_t kFileSize = 1000;

TEST(EntityTag, FormatIsZeroSizeAndTimeInHex)
{
    EXPECT_EQ(FormatEntityTag(kFileSize, kFileTime, TagStrength::Strong), "\"0-3e8-2ebc98a1\"");
    EXPECT_EQ(FormatEntityTag(kFileSize, kFileTime, TagStrength::Weak), "W/\"0-3e8-2ebc98a1\"");
    // 5,000,000,000 is 0x12a05f200, which is over 32 bits, so the size field is written in full. A
    // time of 0 is written as a single 0 with no padding.
    EXPECT_EQ(FormatEntityTag(5'000'000'000, 0, TagStrength::Strong), "\"0-12a05f200-0\"");
}

TEST(EntityTag, ReadingCountsUnreadableNumbersAsZero)
{
    // Each value is read into the tag's three dash-separated hex fields. The cases show that 0X
    // and 0x prefixes and upper-case digits are accepted and that a missing last field stays 0. A
    // value without the opening quote reads as all zeros. An oversized size is held at UINT64_MAX,
    // and the time after it is still read.
    struct Case {
        std::string_view value;
        uint64_t zero, size, time;
    } cases[] = {
        {"\"0-3e8-2ebc98a1\"", 0, 1000, kFileTime},
        {"W/\"0-3e8-2ebc98a1\"", 0, 1000, kFileTime},
        {"\"0X1F-0x10-A\"", 31, 16, 10},
        {"\"0-zz-2ebc98a1\"", 0, 0, 0},  // reading stops at the first failure
        {"\"0-3e8\"", 0, 1000, 0},
        {"0-3e8-2ebc98a1", 0, 0, 0},  // no opening quote
        {"*", 0, 0, 0},
        {"W", 0, 0, 0},
        {"", 0, 0, 0},
        {"\"0-ffffffffffffffffffffff-1\"", 0, UINT64_MAX, 1},
    };
    for (const Case& c : cases) {
        EntityTag tag = ParseEntityTag(c.value);
        EXPECT_EQ(tag.zero, c.zero) << c.value;
        EXPECT_EQ(tag.size, c.size) << c.value;
        EXPECT_EQ(tag.time, c.time) << c.value;
    }
}

TEST(RangeStart, SignedNumberAfterTheUnit)
{
    // Only the first number after "bytes=" is read, as a signed value. The unit must match in
    // case, and a leading space is skipped. The suffix form "-500" comes back negative, and a
    // start too large for int64_t is held at INT64_MAX.
    struct Case {
        std::string_view value;
        int64_t start;
    } cases[] = {
        {"bytes=100-", 100},
        {"bytes=100-199", 100},
        {"bytes=100-199,300-", 100},
        {"bytes= 7-", 7},
        {"bytes=-500", -500},
        {"bytes=abc", 0},
        {"items=5-", 0},
        {"Bytes=5-", 0},
        {"", 0},
        {"bytes=99999999999999999999999-", INT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRangeStart(c.value), c.start) << c.value;
}

// As the table shows, a matching If-Modified-Since date or tag gives 304 and drops any range. When
// the third header holds the file's own date, the range is served only with an If-Range tag that
// matches the file's size and time and a start above 0. An earlier or unreadable date there leaves
// the range to decide alone.
TEST(EvaluateConditions, Outcomes)
{
    // Dates and tags are built from the file's own time and size. Each one differs from a match in
    // one thing only: a second earlier or later, weak strength, or a size one smaller.
    const std::string at = HttpDate(kFileTime);
    const std::string before = HttpDate(kFileTime - 1);
    const std::string tag = FormatEntityTag(kFileSize, kFileTime, TagStrength::Strong);
    const std::string olderTag = FormatEntityTag(kFileSize, kFileTime - 1, TagStrength::Weak);
    const std::string laterTag = FormatEntityTag(kFileSize, kFileTime + 1, TagStrength::Strong);
    const std::string otherSizeTag = FormatEntityTag(kFileSize - 1, kFileTime, TagStrength::Strong);
    struct Case {
        int line;
        ConditionalHeaders headers;  // ims, inm, ums, if-range, range
        int status;
        uint64_t start;
    } cases[] = {
        {__LINE__, {"", "", "", "", ""}, 200, 0},
        {__LINE__, {at, "", "", "", ""}, 304, 0},
        {__LINE__, {before, "", "", "", ""}, 200, 0},
        {__LINE__, {at, "", "", "", "bytes=100-"}, 304, 0},  // no range once the date decides
        {__LINE__, {"garbage", "", "", "", ""}, 200, 0},
        {__LINE__, {"garbage", tag, "", "", ""}, 304, 0},  // an invalid date gives way to the tag
        {__LINE__, {"", tag, "", "", ""}, 304, 0},
        {__LINE__, {"", olderTag, "", "", ""}, 200, 0},
        {__LINE__, {"", "*", "", "", ""}, 200, 0},
        {__LINE__, {"", "", "", "", "bytes=100-"}, 206, 100},
        {__LINE__, {"", "", "", "", "bytes=0-"}, 206, 0},
        {__LINE__, {"", "", "", "", "bytes=999-"}, 206, 999},
        {__LINE__, {"", "", "", "", "bytes=1000-"}, 200, 0},
        {__LINE__, {"", "", "", "", "bytes=-5"}, 200, 0},  // negative: beyond the end
        {__LINE__, {"", "", "", "", "pages=3"}, 206, 0},   // no start read: from the beginning
        {__LINE__, {"", "", at, tag, "bytes=100-"}, 206, 100},
        {__LINE__, {"", "", at, otherSizeTag, "bytes=100-"}, 200, 0},
        {__LINE__, {"", "", at, laterTag, "bytes=100-"}, 200, 0},
        {__LINE__, {"", "", at, "", "bytes=100-"}, 200, 0},
        {__LINE__, {"", "", at, tag, "bytes=0-"}, 200, 0},
        {__LINE__, {"", "", at, tag, ""}, 200, 0},
        {__LINE__, {"", "", before, tag, "bytes=100-"}, 206, 100},  // modified since: the range alone
        {__LINE__, {"", "", "garbage", tag, "bytes=100-"}, 206, 100},
    };
    // With a file size of 1000, a range start counts only while it is below the size. bytes=999-
    // gives 206 from 999, while 1000 and the negative -5 fall back to a full 200.
    for (const Case& c : cases) {
        ConditionalOutcome outcome = EvaluateConditions(c.headers, kFileSize, kFileTime);
        EXPECT_EQ(outcome.status, c.status) << "line " << c.line;
        // rangeStart is compared only for 206 outcomes, so the start column of the other cases is
        // never checked.
        if (c.status == 206) {
            EXPECT_EQ(outcome.rangeStart, c.start) << "line " << c.line;
        }
    }
}

TEST(EvaluateConditions, EmptyFileHasNoRange)
{
    // With a size of 0, even start 0 is not below the size, so the request gets a full 200 rather
    // than a 206.
    EXPECT_EQ(EvaluateConditions({"", "", "", "", "bytes=0-"}, 0, kFileTime).status, 200);
}

}  // namespace

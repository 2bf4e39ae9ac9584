/*
 * Tests converting seconds since the Unix epoch into UTC calendar fields and ISO 8601 text, and
 * writing zero-padded numbers. Fixed cases reach before 1970, back to year 1 and past year 9999,
 * and a sweep checks every field against gmtime_r.
 */
#include "support/civil_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

// AppendIso8601Utc appends rather than replaces, so the "at " prefix must survive; a year past
// four digits is written in full, as "10000".
TEST(CivilTime, Iso8601UtcForms)
{
    struct {
        int64_t seconds;
        const char* iso;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1714564807, "2024-05-01T12:00:07Z"},
        {951782400, "2000-02-29T00:00:00Z"},  // a leap day of a year divisible by 400
        {-1, "1969-12-31T23:59:59Z"},
        {-2208988800, "1900-01-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        std::string out = "at ";
        AppendIso8601Utc(out, c.seconds);
        EXPECT_EQ(out, std::string("at ") + c.iso) << c.seconds;
    }
}

// Every field against the C library's own conversion, across a wide span.
TEST(CivilTime, SecondsConvertAsGmtimeDoes)
{
    // The step is 63 seconds short of a day, so samples drift through the times of day as well as
    // the dates across the whole span.
    for (int64_t seconds = -4'000'000'000; seconds < 8'000'000'000; seconds += 86'399'937) {
        time_t when = static_cast<time_t>(seconds);
        tm utc{};
        ASSERT_TRUE(gmtime_r(&when, &utc));
        CivilTime time = CivilFromSeconds(seconds);
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets before comparing.
        EXPECT_EQ(time.date.year, utc.tm_year + 1900) << seconds;
        EXPECT_EQ(time.date.month, utc.tm_mon + 1) << seconds;
        EXPECT_EQ(time.date.day, utc.tm_mday) << seconds;
        EXPECT_EQ(time.hour, utc.tm_hour) << seconds;
        EXPECT_EQ(time.minute, utc.tm_min) << seconds;
        EXPECT_EQ(time.second, utc.tm_sec) << seconds;
    }
}

// Width is a minimum digit count: longer values print in full, the minus sign goes before the
// padding as in "-0005", and INT64_MIN, whose magnitude does not fit in int64_t, must still print.
TEST(CivilTime, ZeroPaddedNumbers)
{
    struct {
        int64_t value;
        int width;
        const char* text;
    } cases[] = {
        {0, 2, "00"},
        {7, 4, "0007"},
        {2024, 4, "2024"},
        {12345, 4, "12345"},
        {-5, 4, "-0005"},
        {INT64_MIN, 1, "-9223372036854775808"},
        {INT64_MAX, 0, "9223372036854775807"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendZeroPadded(out, c.value, c.width);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

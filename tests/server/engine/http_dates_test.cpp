// The three date forms of conditional headers, and what makes a date invalid.
#include "server/engine/http_dates.h"

#include <gtest/gtest.h>

namespace {

constexpr time_t kNov6_1994_084937 = 784111777;

TEST(ParseHttpDate, Forms)
{
    struct Case {
        int line;
        std::string_view value;
        std::optional<time_t> time;
    } cases[] = {
        {__LINE__, "Sun, 06 Nov 1994 08:49:37 GMT", kNov6_1994_084937},
        {__LINE__, "Sunday, 06-Nov-94 08:49:37 GMT", kNov6_1994_084937},
        {__LINE__, "Sun Nov  6 08:49:37 1994", kNov6_1994_084937},
        {__LINE__, "sun, 06 NOVEMBER 1994 08:49:37", kNov6_1994_084937},  // month by three letters, any case
        {__LINE__, "Xyz, 06 Nov 1994 08:49:37 GMT", kNov6_1994_084937},   // the weekday plays no part
        {__LINE__, "Thursday, 01-Jan-04 00:00:00 GMT", 1072915200},       // 04 is 2004
        {__LINE__, "Thursday, 01-Jan-50 00:00:00 GMT", 2524608000},       // 50 is 2050
        {__LINE__, "Sunday, 01-Jan-51 00:00:00 GMT", -599616000},         // 51 is 1951
        {__LINE__, "Sun, 32 Jan 2004 00:00:00 GMT", 1075593600},          // day 32 is 1 February
        {__LINE__, "Sun, 06 Nov 1994 25:49:37 GMT", kNov6_1994_084937 + 17 * 3600},
        {__LINE__, "Sun, 06 Nov 1994 08:60:37 GMT", std::nullopt},  // minute out of range
        {__LINE__, "Sun, 06 Nov 1994 08:-1:37 GMT", std::nullopt},
        {__LINE__, "Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},  // carries into the minute
        {__LINE__, "Sun, 06 Nov 0 08:49:37 GMT", std::nullopt},     // year 0
        {__LINE__, "Sun, 06 Now 1994 08:49:37 GMT", std::nullopt},  // no such month
        {__LINE__, "Sun, 06 Nov 1994", std::nullopt},               // no time
        {__LINE__, "Sun, 06 Nov 1994 08.49.37 GMT", std::nullopt},
        {__LINE__, "yesterday", std::nullopt},
        {__LINE__, "", std::nullopt},
        {__LINE__, "Sun", std::nullopt},
        {__LINE__, "Sunday 06 Nov 1994", std::nullopt},  // no ", " and neither blank nor comma fourth
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHttpDate(c.value), c.time) << "line " << c.line << ": " << c.value;
}

TEST(ParseHttpDate, HugeFieldsDoNotOverflow)
{
    EXPECT_TRUE(ParseHttpDate("Sun, 99999999999999999999 Nov 1994 08:49:37 GMT").has_value());
    EXPECT_TRUE(ParseHttpDate("Sun, 06 Nov 99999999999999999999 08:49:37 GMT").has_value());
    EXPECT_FALSE(ParseHttpDate("Sun, 06 Nov 1994 08:99999999999999999999:37 GMT").has_value());
}

}  // namespace

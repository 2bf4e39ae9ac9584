// The password database's local file times: fields, a year on, and the text
// the password list shows.
#include "site/file_time.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTime, FieldsRoundTripAndAYearOn)
{
    // Milliseconds count too, and on the way back the weekday is derived from the date.
    LocalTimeFields made{2003, 3, 5, 14, 7, 9, 250};
    FileTime time = FileTimeOfFields(made);
    EXPECT_EQ(time, 126'913'468'292'500'000u);
    LocalTimeFields back = FieldsOfFileTime(time);
    EXPECT_EQ(back.year, 2003);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 5);
    EXPECT_EQ(back.hour, 14);
    EXPECT_EQ(back.minute, 7);
    EXPECT_EQ(back.second, 9);
    EXPECT_EQ(back.millisecond, 250);
    EXPECT_EQ(back.weekday, 3);  // a Wednesday

    // A year on from 29 February lands on 28 February; dates before or after the leap day keep
    // their day.
    struct Case {
        LocalTimeFields from, to;
    } cases[] = {
        {{2003, 3, 5, 14, 7, 9, 250}, {2004, 3, 5, 14, 7, 9, 250}},
        {{2004, 2, 29, 23, 59, 59, 999}, {2005, 2, 28, 23, 59, 59, 999}},
        {{2003, 12, 31, 0, 0, 0, 0}, {2004, 12, 31, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OneYearLater(FileTimeOfFields(c.from)), FileTimeOfFields(c.to)) << c.from.year << "-" << c.from.month;
}

TEST(FileTime, LastAccessText)
{
    // Hour, minute and second are padded to two digits, the day of the month is not, and weekday
    // and month are three-letter names.
    EXPECT_EQ(FormatLastAccess(FileTimeOfFields({2003, 3, 5, 14, 12, 30})), "Wed 5 Mar 2003 14:12:30");
    EXPECT_EQ(FormatLastAccess(FileTimeOfFields({2024, 1, 7, 9, 5, 3})), "Sun 7 Jan 2024 09:05:03");
}

}  // namespace

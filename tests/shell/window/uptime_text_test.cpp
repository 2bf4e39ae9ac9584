/*
 * UptimeText must give two-digit hours and minutes, drop seconds, treat a missing, zero or
 * negative count as none, and add a day count from 86400 seconds on.
 */
#include "shell/window/uptime_text.h"

#include <gtest/gtest.h>

TEST(UptimeText, ShowsDaysOnlyFromOneDayOn)
{
    struct Case {
        std::optional<time_t> seconds;
        const char* expected;
    } cases[] = {
        {std::nullopt, "Serving the world for: 00h 00m"},  // no listener
        {0, "Serving the world for: 00h 00m"},
        {-120, "Serving the world for: 00h 00m"},  // clock set back
        {50 * 60, "Serving the world for: 00h 50m"},
        {50 * 60 + 59, "Serving the world for: 00h 50m"},  // seconds are dropped
        {86399, "Serving the world for: 23h 59m"},
        {86400, "Serving the world for: 1d 00h 00m"},
        {25 * 3600, "Serving the world for: 1d 01h 00m"},
        {400 * 86400 + 13 * 3600 + 7 * 60, "Serving the world for: 400d 13h 07m"},
    };
    // A failing row prints its seconds, or -1 for the row with no count.
    for (const Case& c : cases)
        EXPECT_EQ(UptimeText(c.seconds), c.expected) << (c.seconds ? *c.seconds : -1);
}

/*
 * Drives BurstTrimmer through a series of (load, work) steps and checks when its callback runs. It
 * runs once when a burst ends, and never while idle, during light traffic or on quiet steps after
 * a trim.
 */
#include "support/memory_trim.h"

#include <gtest/gtest.h>

TEST(BurstTrimmer, TrimsOnceWhenABurstIsOver)
{
    int trims = 0;
    BurstTrimmer trimmer([&] { ++trims; });
    struct Step {
        size_t load;
        size_t work;
        bool trimmed;
        const char* what;
    } const steps[] = {
        {0, 0, false, "idle from the start: nothing to give back"},
        {3, 10, false, "light traffic"},
        {0, 0, false, "quiet again after light traffic"},
        {500, 0, false, "a burst of connections"},
        {200, 300, false, "still busy"},
        {2, 100, true, "the burst is over"},
        {0, 0, false, "quiet: once per burst"},
        {1, 999, false, "work below a burst"},
        {0, 1, true, "a thousand requests one after another make a burst too"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(trimmer.Step(step.load, step.work), step.trimmed) << step.what;
    // One trim after the 500-connection burst, and one after 999 + 1 units of work arrive over two
    // steps.
    EXPECT_EQ(trims, 2);
}

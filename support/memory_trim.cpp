/*
 * Tracks the load peak and the finished work since the last trim, and trims once load falls to the
 * quiet level after a burst.
 */
#include "support/memory_trim.h"

#include <malloc.h>

#include <algorithm>

BurstTrimmer::BurstTrimmer(std::function<void()> trim)
    : trim_(trim ? std::move(trim) : std::function<void()>([] { ::malloc_trim(0); }))
{
}

bool BurstTrimmer::Step(size_t load, size_t workDone)
{
    peakLoad_ = std::max(peakLoad_, load);
    work_ += workDone;
    // A peak of 70 followed by a load of 3 trims; a peak of 20 with 500 units of work waits.
    if (load > kQuietLoad || (peakLoad_ < kBurstLoad && work_ < kBurstWork))
        return false;
    trim_();
    peakLoad_ = load;
    work_ = 0;
    return true;
}

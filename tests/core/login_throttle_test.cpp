// An address that keeps failing waits its turn; others never wait.
#include "server/core/login_throttle.h"

#include <gtest/gtest.h>

TEST(LoginThrottle, FailingAddressIsCheckedOnePauseApart)
{
    LoginThrottle throttle;
    int64_t now = 1'000'000;
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        EXPECT_EQ(throttle.TakeTurn("192.0.2.1", now), 0) << i;
        throttle.Failed("192.0.2.1", now);
    }
    // Attempts made together queue up, a pause apart.
    EXPECT_EQ(throttle.TakeTurn("192.0.2.1", now), 0);
    EXPECT_EQ(throttle.TakeTurn("192.0.2.1", now), LoginThrottle::kPauseMs);
    EXPECT_EQ(throttle.TakeTurn("192.0.2.1", now + 100), 2 * LoginThrottle::kPauseMs - 100);
    EXPECT_EQ(throttle.TakeTurn("192.0.2.2", now), 0);  // another address

    // Forgotten after a quiet while, or at once after a success.
    EXPECT_EQ(throttle.TakeTurn("192.0.2.1", now + LoginThrottle::kForgetMs), 0);
    EXPECT_EQ(throttle.TakeTurn("192.0.2.1", now + LoginThrottle::kForgetMs), 0);
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
        throttle.Failed("192.0.2.3", now);
    EXPECT_EQ(throttle.TakeTurn("192.0.2.3", now), 0);
    EXPECT_GT(throttle.TakeTurn("192.0.2.3", now), 0);
    throttle.Succeeded("192.0.2.3");
    EXPECT_EQ(throttle.TakeTurn("192.0.2.3", now), 0);
}

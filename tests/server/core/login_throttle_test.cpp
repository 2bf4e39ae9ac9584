// Which password check runs next: one at a time, an address that keeps
// failing a pause apart, others first, and nothing for clients that left.
#include "server/core/login_throttle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using Ticket = LoginThrottle::Ticket;
using Verdict = LoginThrottle::Verdict;

constexpr int64_t kStart = 1'000'000;

class LoginThrottleTest : public testing::Test {
protected:
    // Queues one attempt that must be taken.
    Ticket Queue(const char* address, int64_t nowMs = kStart)
    {
        std::optional<Ticket> ticket = throttle.Queue(address, nowMs);
        EXPECT_TRUE(ticket) << address;
        return ticket.value_or(0);
    }
    // Takes the next attempt and judges it; the ticket taken, 0 for none.
    Ticket CheckNext(int64_t nowMs, Verdict verdict = Verdict::Wrong)
    {
        LoginThrottle::Next next = throttle.TakeNext(nowMs);
        if (!next.ticket)
            return 0;
        throttle.Judged(verdict, nowMs);
        return *next.ticket;
    }

    std::set<Ticket> gone;
    LoginThrottle throttle{[this](Ticket ticket) { return gone.contains(ticket); }};
};

}  // namespace

TEST_F(LoginThrottleTest, BurstFromOneAddressIsRefusedBeyondTheWaitingLimitAndThenSpacedOut)
{
    std::vector<Ticket> taken;
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        if (std::optional<Ticket> ticket = throttle.Queue("192.0.2.1", kStart))
            taken.push_back(*ticket);
        else
            ++refused;
    }
    EXPECT_EQ(taken.size(), size_t(LoginThrottle::kMaxWaiting));
    EXPECT_EQ(refused, 200 - LoginThrottle::kMaxWaiting);

    // One check at a time, in arrival order.
    LoginThrottle::Next first = throttle.TakeNext(kStart);
    ASSERT_EQ(first.ticket, taken[0]);
    EXPECT_FALSE(throttle.TakeNext(kStart).ticket);
    EXPECT_FALSE(throttle.Queue("192.0.2.1", kStart)) << "the attempt in its check still counts";
    throttle.Judged(Verdict::Wrong, kStart);
    for (size_t i = 1; i < taken.size(); ++i)
        EXPECT_EQ(CheckNext(kStart), taken[i]) << i;

    // Its failures and the attempts now waiting pass the limit: one pause apart.
    Ticket next = Queue("192.0.2.1");
    Ticket after = Queue("192.0.2.1");
    LoginThrottle::Next early = throttle.TakeNext(kStart + 10);
    EXPECT_FALSE(early.ticket);
    EXPECT_EQ(early.wakeAtMs, kStart + LoginThrottle::kPauseMs);
    EXPECT_EQ(CheckNext(kStart + LoginThrottle::kPauseMs), next);
    EXPECT_EQ(CheckNext(kStart + LoginThrottle::kPauseMs + 999), 0u);
    EXPECT_EQ(CheckNext(kStart + 2 * LoginThrottle::kPauseMs), after);
}

// An IPv6 client picks any address of its /64, and an IPv4 client on a
// dual-stack socket is seen as ::ffff:a.b.c.d: each is one client.
TEST(LoginThrottleClients, AnIpv6ClientCountsByItsSlash64)
{
    struct Case {
        const char* first;
        const char* second;
        bool sameClient;
    } const cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {"2001:db8:1:2::1", "2001:DB8:1:2:0:0:0:7", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"192.0.2.1", "::ffff:192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"192.0.2.1", "2001:db8::1", false},
    };
    for (const Case& c : cases) {
        LoginThrottle throttle([](Ticket) { return false; });
        for (int i = 0; i < LoginThrottle::kMaxWaiting; ++i)
            ASSERT_TRUE(throttle.Queue(c.first, kStart)) << c.first;
        EXPECT_EQ(throttle.Queue(c.second, kStart).has_value(), !c.sameClient) << c.first << " " << c.second;
        // The attempt in its check counts against the same client.
        ASSERT_TRUE(throttle.TakeNext(kStart).ticket);
        EXPECT_EQ(throttle.Queue(c.second, kStart).has_value(), !c.sameClient) << c.first << " " << c.second;
    }
}

TEST_F(LoginThrottleTest, AttemptsCountFromTheMomentTheyAreQueued)
{
    // Two failures before, and four attempts sent together before any
    // verdict: the first of them is already spaced out.
    for (int i = 0; i < 2; ++i) {
        Queue("192.0.2.1");
        ASSERT_NE(CheckNext(kStart), 0u);
    }
    for (int i = 0; i < LoginThrottle::kMaxWaiting; ++i)
        Queue("192.0.2.1", kStart + 1);
    EXPECT_EQ(CheckNext(kStart + 1), 0u);
    EXPECT_NE(CheckNext(kStart + LoginThrottle::kPauseMs), 0u);
}

TEST_F(LoginThrottleTest, AddressesInGoodStandingGoFirst)
{
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        Queue("192.0.2.1", kStart + i);
        ASSERT_NE(CheckNext(kStart + i), 0u);
    }
    const int64_t turn = kStart + LoginThrottle::kFreeFailures - 1 + LoginThrottle::kPauseMs;
    Ticket guess = Queue("192.0.2.1", kStart + 10);
    Ticket user = Queue("198.51.100.7", turn);  // later, from elsewhere
    EXPECT_EQ(CheckNext(turn, Verdict::Right), user);
    EXPECT_EQ(CheckNext(turn), guess);
}

TEST_F(LoginThrottleTest, AttemptsOfClientsThatLeftAreDroppedAndGiveBackTheirTurn)
{
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        Queue("192.0.2.1");
        ASSERT_NE(CheckNext(kStart), 0u);
    }
    std::vector<Ticket> left;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < LoginThrottle::kMaxWaiting; ++i)
            left.push_back(Queue("192.0.2.1"));
        gone.insert(left.end() - LoginThrottle::kMaxWaiting, left.end());
    }
    // Places freed by the gone ones are taken again, and the next turn is
    // the one after the last check that ran.
    Ticket user = Queue("192.0.2.1");
    EXPECT_EQ(CheckNext(kStart + LoginThrottle::kPauseMs, Verdict::Right), user);
    Queue("192.0.2.1", kStart + LoginThrottle::kPauseMs);
    EXPECT_NE(CheckNext(kStart + LoginThrottle::kPauseMs), 0u) << "a right password clears the failures";
}

TEST_F(LoginThrottleTest, FailuresAreForgottenAfterAQuietWhile)
{
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        Queue("192.0.2.1");
        ASSERT_NE(CheckNext(kStart), 0u);
    }
    gone.insert(Queue("192.0.2.1", kStart + 1));
    EXPECT_EQ(CheckNext(kStart + 1), 0u);
    const int64_t later = kStart + LoginThrottle::kForgetMs;
    for (int i = 0; i < 3; ++i) {
        Queue("192.0.2.1", later);
        EXPECT_NE(CheckNext(later), 0u) << i;
    }
}

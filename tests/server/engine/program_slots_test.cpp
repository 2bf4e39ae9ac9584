/*
 * Checks ProgramSlots' queue. Take grants a slot at once or queues the caller under its address.
 * Withdraw drops a queued caller. Give returns a slot, and the next waiter starts on a later loop
 * turn. SetLimit raising the limit lets more waiters start.
 */
#include "server/engine/program_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ProgramSlots, WaitersStartInOrderAsSlotsComeBack)
{
    EventLoop loop;
    ProgramSlots slots(loop, 2);
    std::vector<std::string> started;
    // Their addresses serve only as distinct identities for the queue.
    int a, b, c, d, e;
    auto taker = [&](const void* who, const char* name) {
        return slots.Take(who, [&started, name] { started.push_back(name); });
    };
    EXPECT_TRUE(taker(&a, "a"));
    EXPECT_TRUE(taker(&b, "b"));
    EXPECT_FALSE(taker(&c, "c"));
    EXPECT_FALSE(taker(&d, "d"));
    EXPECT_FALSE(taker(&e, "e"));
    EXPECT_EQ(slots.running(), 2u);
    EXPECT_EQ(slots.waiting(), 3u);

    slots.Withdraw(&d);  // its client went away
    slots.Give();
    // Give does not start the waiter inline; the loop does it.
    EXPECT_TRUE(started.empty());  // handed out on a turn of its own
    loop.RunOnce(0);
    EXPECT_EQ(started, (std::vector<std::string>{"c"}));
    EXPECT_EQ(slots.running(), 2u);

    slots.Give();
    // One slot goes to "e" and the other stays free, leaving one running.
    slots.Give();
    loop.RunOnce(0);
    EXPECT_EQ(started, (std::vector<std::string>{"c", "e"}));
    EXPECT_EQ(slots.running(), 1u);
    EXPECT_EQ(slots.waiting(), 0u);
}

TEST(ProgramSlots, NewcomersQueueBehindWaitersEvenWhenASlotIsFree)
{
    EventLoop loop;
    ProgramSlots slots(loop, 1);
    std::vector<int> started;
    int a, b, c;
    EXPECT_TRUE(slots.Take(&a, [] {}));
    EXPECT_FALSE(slots.Take(&b, [&] { started.push_back(2); }));
    slots.Give();  // free, but "b" has not had its turn yet
    // "c" queues despite the free slot, because "b" is still ahead of it.
    EXPECT_FALSE(slots.Take(&c, [&] { started.push_back(3); }));
    loop.RunOnce(0);
    EXPECT_EQ(started, (std::vector<int>{2}));

    slots.SetLimit(3);  // a higher limit lets the rest in at once
    // A limit of 3 lets "c" start beside "a" and "b".
    loop.RunOnce(0);
    EXPECT_EQ(started, (std::vector<int>{2, 3}));
}

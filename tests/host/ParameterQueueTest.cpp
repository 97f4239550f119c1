// The lock-free ring between the control thread and the JACK process thread.
#include "host/live/ParameterQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using cobalt::host::live::ParameterChange;
using cobalt::host::live::ParameterQueue;

// Three rounds of eight pushes and eight pops carry both positions through 24 slots, so rounds 1
// and 2 run on wrapped-around indices.
TEST(ParameterQueue, KeepsOrderRefusesWhenFullAndWrapsAround) {
    ParameterQueue queue(6);  // rounded up to 8
    ASSERT_EQ(queue.capacity(), 8u);
    ParameterChange change;
    EXPECT_FALSE(queue.pop(change));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (unsigned i = 0; i < 8; ++i) EXPECT_TRUE(queue.push({i, i / 8.0}));
        EXPECT_FALSE(queue.push({99, 1.0})) << "a full ring must refuse, not overwrite";
        // Peek shows the oldest entry without removing it, so the pops that follow still start at
        // id 0.
        ASSERT_TRUE(queue.peek(change));
        EXPECT_EQ(change.id, 0u);
        for (unsigned i = 0; i < 8; ++i) {
            ASSERT_TRUE(queue.pop(change));
            EXPECT_EQ(change.id, i);
            EXPECT_EQ(change.value, i / 8.0);
        }
        EXPECT_FALSE(queue.peek(change));
    }
}

// One producer and one consumer at full speed: every change arrives once, in order.
TEST(ParameterQueue, TwoThreadsPassEveryChangeInOrder) {
    ParameterQueue queue(64);
    constexpr unsigned kCount = 200000;
    std::thread producer([&] {
        // The counter moves on only after a successful push, so a full ring makes the producer
        // retry the same change rather than skip it.
        for (unsigned i = 0; i < kCount;)
            if (queue.push({i, static_cast<double>(i)})) ++i;
    });
    unsigned expected = 0;
    unsigned disorder = 0;
    ParameterChange change;
    while (expected < kCount) {
        if (!queue.pop(change)) continue;
        // A lost or repeated change shifts every later id away from the expected count, so any
        // such fault leaves disorder above zero.
        disorder += change.id != expected || change.value != static_cast<double>(expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(disorder, 0u);
    // The consumer took exactly kCount changes, so the ring must now be empty.
    EXPECT_FALSE(queue.pop(change));
}

}  // namespace

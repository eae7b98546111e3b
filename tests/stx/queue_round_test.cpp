// Queue rounds: what a round runs, where entries queued during it go, rounds opened inside rounds, and
// the two buffers taking turns without allocating.
#include "stx/queue_round.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Queue {
    std::vector<int> live, spare;
    std::vector<int> ran;

    // Runs one round; the handler may queue more or open a round of its own.
    template <class F> void Round(F&& handler) {
        const stx::queue_round<int> round(live, spare);
        for (int entry : round) {
            ran.push_back(entry);
            handler(entry);
        }
    }
};

TEST(QueueRound, EntriesQueuedDuringARoundWaitForTheNext) {
    Queue queue;
    queue.live = {1, 2, 3};
    queue.Round([&](int entry) {
        if (entry < 3) queue.live.push_back(entry * 10);
    });
    EXPECT_EQ(queue.ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.live, (std::vector<int>{10, 20}));
    EXPECT_TRUE(queue.spare.empty());
    queue.Round([](int) {});
    EXPECT_EQ(queue.ran, (std::vector<int>{1, 2, 3, 10, 20}));
    EXPECT_TRUE(queue.live.empty());
}

TEST(QueueRound, ARoundInsideARoundRunsWhatWasQueuedSinceTheOuterBegan) {
    Queue queue;
    queue.live = {1, 2};
    queue.Round([&](int entry) {
        if (entry != 1) return;
        queue.live.push_back(5);
        queue.Round([&](int inner) {
            if (inner == 5) queue.live.push_back(6);
        });
    });
    EXPECT_EQ(queue.ran, (std::vector<int>{1, 5, 2})) << "the outer round goes on with its own entries";
    EXPECT_EQ(queue.live, (std::vector<int>{6}));
    EXPECT_TRUE(queue.spare.empty());
}

TEST(QueueRound, TheTwoBuffersTakeTurnsOnceGrown) {
    Queue queue;
    std::set<const int*> buffers;
    for (int round = 0; round < 10; ++round) {
        for (int k = 0; k < 100; ++k)
            queue.live.push_back(k);
        if (round >= 2) buffers.insert(queue.live.data());
        queue.Round([](int) {});
        EXPECT_TRUE(queue.live.empty());
        EXPECT_GE(queue.spare.capacity(), 100u) << "the spare keeps the round's capacity";
    }
    EXPECT_EQ(buffers.size(), 2u);
}

} // namespace

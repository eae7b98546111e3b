// The threads kept for the fog pass: every job index runs once per pass on its own thread, the pass
// returns only when all have returned, the same threads serve every pass, passes never overlap, a
// shared job runs on the caller and at most its helpers, and the shared pool is joined when its last
// holder lets it go.
#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(FogWorkerPool, EachPassRunsEveryIndexOnceOnTheSameThreadsAndWaitsForAll) {
    GFogWorkerPool pool(4);
    ASSERT_EQ(pool.ThreadCount(), 4u);
    std::vector<std::thread::id> firstThreads;
    for (int pass = 0; pass < 50; ++pass) {
        std::vector<std::atomic<int>> calls(4);
        std::vector<std::thread::id> threads(4);
        pool.Run([&](uint32_t k) {
            // The last index finishes late: Run must still wait for it.
            if (k == 3 && pass % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            threads[k] = std::this_thread::get_id();
            ++calls[k];
        });
        for (uint32_t k = 0; k < 4; ++k)
            ASSERT_EQ(calls[k].load(), 1) << "pass " << pass << " index " << k;
        if (pass == 0) firstThreads = threads;
        EXPECT_EQ(threads, firstThreads) << "pass " << pass;
    }
    EXPECT_EQ(std::set<std::thread::id>(firstThreads.begin(), firstThreads.end()).size(), 4u);
    EXPECT_EQ(std::count(firstThreads.begin(), firstThreads.end(), std::this_thread::get_id()), 0);
}

TEST(FogWorkerPool, PassesOfTwoCallersDoNotOverlap) {
    GFogWorkerPool pool(3);
    std::atomic<int> active{0}, most{0};
    auto caller = [&] {
        for (int pass = 0; pass < 20; ++pass)
            pool.Run([&](uint32_t) {
                const int now = ++active;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --active;
            });
    };
    std::thread a(caller), b(caller);
    a.join();
    b.join();
    EXPECT_LE(most.load(), 3);
}

TEST(FogWorkerPool, ASharedJobRunsOnTheCallerAndAtMostTheHelpersAndWaitsForThoseInside) {
    struct Case {
        uint32_t threads, helpers;
    };
    for (const Case& c : {Case{4, 3}, Case{4, 0}, Case{3, 5}, Case{8, 7}}) {
        GFogWorkerPool pool(c.threads);
        for (int pass = 0; pass < 30; ++pass) {
            constexpr uint32_t Items = 200;
            std::vector<std::atomic<int>> done(Items);
            std::atomic<uint32_t> next{0};
            std::atomic<int> inside{0}, most{0}, callerCalls{0};
            std::mutex lock;
            std::set<std::thread::id> threads;
            const std::thread::id caller = std::this_thread::get_id();
            pool.Share(
                [&] {
                    const int now = ++inside;
                    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                    }
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        threads.insert(std::this_thread::get_id());
                    }
                    if (std::this_thread::get_id() == caller) ++callerCalls;
                    for (uint32_t i = next++; i < Items; i = next++) {
                        // A helper still busy when the caller runs out must be waited for.
                        if (i == Items - 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        ++done[i];
                    }
                    --inside;
                },
                c.helpers);
            const std::string row = std::to_string(c.threads) + " threads, " + std::to_string(c.helpers) +
                                    " helpers, pass " + std::to_string(pass);
            EXPECT_EQ(inside.load(), 0) << row;
            EXPECT_EQ(callerCalls.load(), 1) << row;
            for (uint32_t i = 0; i < Items; ++i)
                ASSERT_EQ(done[i].load(), 1) << row << ", item " << i;
            EXPECT_LE(most.load(), static_cast<int>(std::min(c.helpers, c.threads) + 1)) << row;
            EXPECT_LE(threads.size(), std::min(c.helpers, c.threads) + 1) << row;
        }
    }
}

TEST(FogWorkerPool, SharedJobsAndRunsTakeTurnsWithoutLosingACall) {
    GFogWorkerPool pool(3);
    for (int pass = 0; pass < 100; ++pass) {
        std::atomic<int> shared{0};
        pool.Share([&] { ++shared; }, 2);
        EXPECT_GE(shared.load(), 1);
        EXPECT_LE(shared.load(), 3);
        // Threads woken for the shared job that never entered it must not enter this run twice.
        std::vector<std::atomic<int>> calls(3);
        pool.Run([&](uint32_t k) { ++calls[k]; });
        for (uint32_t k = 0; k < 3; ++k)
            ASSERT_EQ(calls[k].load(), 1) << "pass " << pass << " index " << k;
    }
}

TEST(FogWorkerPool, TheSharedPoolHasTheFogThreadsAndEndsWithItsLastHolder) {
    std::shared_ptr<GFogWorkerPool> first = SharedFogWorkerPool(FogWorkerCount),
                                    second = SharedFogWorkerPool(FogWorkerCount);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->ThreadCount(), FogWorkerCount);
    // Another count has a pool of its own.
    const std::shared_ptr<GFogWorkerPool> three = SharedFogWorkerPool(3);
    EXPECT_NE(three, first);
    EXPECT_EQ(three->ThreadCount(), 3u);
    EXPECT_EQ(SharedFogWorkerPool(3), three);
    std::weak_ptr<GFogWorkerPool> held = first;
    first.reset();
    EXPECT_FALSE(held.expired());
    second.reset();
    EXPECT_TRUE(held.expired());
    // A later pass starts a new pool.
    EXPECT_EQ(SharedFogWorkerPool(FogWorkerCount)->ThreadCount(), FogWorkerCount);
}

} // namespace

// The small shared types: vectors, shared arrays, the intrusive list base and the work queue.
#include "stx/asyncronous_work_queue.h"
#include "stx/linked_list_child.h"
#include "stx/math_vector.h"
#include "stx/shared_array.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Checks four small building blocks through their public calls, with no state shared between
// tests. The vector, array and list tests are plain value checks on one thread; the queue test
// first fixes the order on one thread and then lets four threads push and pop at once.
TEST(MathVector, CrossDotAndNormalize) {
    using vec3 = stx::math::vector3<float>;
    EXPECT_EQ(stx::math::cross(vec3{1, 0, 0}, vec3{0, 1, 0}), (vec3{0, 0, 1}));
    EXPECT_EQ(stx::math::dot(vec3{1, 2, 3}, vec3{4, 5, 6}), 32.0f);
    // The length of (0, 3, 4) is 5, so the components become 3/5 and 4/5.
    EXPECT_EQ(stx::math::normalize(vec3{0, 3, 4}), (vec3{0, 0.6f, 0.8f}));
    EXPECT_EQ((vec3{1, 2, 3} - vec3{1, 1, 1}) * 2.0f, (vec3{0, 2, 4}));
}

TEST(SharedArray, CopiesShareTheElements) {
    stx::shared_array<uint16_t> indices(3);
    EXPECT_EQ(indices.size(), 3u);
    EXPECT_EQ(indices[2], 0) << "elements start value-initialised";
    const stx::shared_array<uint16_t> copy = indices;
    // The handle is const but its elements can still be written, and the write shows through the
    // other handle.
    copy[1] = 7;
    EXPECT_EQ(indices[1], 7);
    EXPECT_TRUE(stx::shared_array<int>().empty());
}

TEST(LinkedListChild, StartsUnlinked) {
    struct Dest : stx::linked_list_child {};
    Dest dest;
    EXPECT_EQ(dest.next, nullptr);
    EXPECT_EQ(dest.prev, nullptr);
}

TEST(AsyncronousWorkQueue, FirstInFirstOutAcrossThreads) {
    stx::asyncronous_work_queue<int> queue;
    int order = 0;
    EXPECT_FALSE(queue.try_pop(order));
    for (int i = 0; i < 3; ++i)
        queue.push(i);
    ASSERT_TRUE(queue.try_pop(order));
    EXPECT_EQ(order, 0);
    std::vector<std::thread> workers;
    std::vector<int> taken(4, 0);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 100; ++i)
                queue.push(i);
            int value;
            // Each worker drains only after its own pushes and counts into its own slot, which is
            // read after the join, so the counters need no lock.
            while (queue.try_pop(value))
                ++taken[w];
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    int total = 0;
    for (int count : taken)
        total += count;
    while (queue.try_pop(order))
        ++total;
    // 4 workers times 100 pushes, plus the 1 and 2 left from the first three.
    EXPECT_EQ(total, 402);
}

} // namespace

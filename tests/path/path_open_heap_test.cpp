// The open list's heap must hand out entries in exactly the order the standard heap procedures give,
// equal keys included: that order decides which of two ways into a cell a path keeps.
#include "path/path_open_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(PathOpenHeap, PopsInTheOrderOfTheStandardHeapProceduresWithManyEqualKeys) {
    struct entry {
        uint64_t key;
        int32_t node;
    };
    auto comesOutLater = [](const entry& a, const entry& b) { return a.key > b.key; };
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        // Few distinct keys: most pops choose among equal ones.
        const uint64_t keyRange = 2 + seed % 7;
        path_open_heap heap;
        std::vector<entry> reference;
        int32_t nextNode = 0;
        for (int step = 0; step < 3000; ++step) {
            if (reference.empty() || random() % 5 < 3) {
                const entry e{random() % keyRange, nextNode++};
                heap.reserve_more(1);
                heap.push(e.key, e.node);
                reference.push_back(e);
                std::push_heap(reference.begin(), reference.end(), comesOutLater);
            } else {
                std::pop_heap(reference.begin(), reference.end(), comesOutLater);
                const int32_t expected = reference.back().node;
                reference.pop_back();
                ASSERT_EQ(heap.pop(), expected) << "seed " << seed << " step " << step;
            }
            ASSERT_EQ(heap.empty(), reference.empty());
        }
        while (!reference.empty()) {
            std::pop_heap(reference.begin(), reference.end(), comesOutLater);
            ASSERT_EQ(heap.pop(), reference.back().node) << "seed " << seed;
            reference.pop_back();
        }
        EXPECT_TRUE(heap.empty());
    }
}

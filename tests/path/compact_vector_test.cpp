// The one-pointer list of the portal blocks and links against std::vector under the same operations,
// with elements that own memory so a lost or doubled element shows under the sanitizers; copies and
// shrinking.
#include "path/compact_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using owned = std::unique_ptr<int>;

// Elements are compared by the integers they point to, because the two lists own separate
// allocations. The final count shows that iteration covers exactly size() elements.
void expect_same(const compact_vector<owned>& list, const std::vector<owned>& twin, int step) {
    ASSERT_EQ(list.size(), twin.size()) << "step " << step;
    ASSERT_EQ(list.empty(), twin.empty()) << "step " << step;
    size_t i = 0;
    for (const owned& value : list) {
        ASSERT_EQ(*value, *twin[i]) << "step " << step << " at " << i;
        ++i;
    }
    EXPECT_EQ(i, twin.size());
}

} // namespace

TEST(CompactVector, HoldsWhatAVectorHoldsUnderTheSameOperations) {
    compact_vector<owned> list;
    std::vector<owned> twin;
    // The object is a single pointer, so the size and capacity have to be kept outside it.
    EXPECT_EQ(sizeof list, sizeof(void*));
    EXPECT_EQ(list.begin(), list.end());
    std::mt19937 random(3);
    for (int step = 0; step < 3000; ++step) {
        const int value = static_cast<int>(random() % 1000);
        // Three of the seven outcomes add an element and one removes a single element, so the list
        // tends to grow between the rare clears.
        switch (random() % 7) {
        case 0:
        case 1:
        case 2:
            list.push_back(std::make_unique<int>(value));
            twin.push_back(std::make_unique<int>(value));
            break;
        case 3:
            if (!twin.empty()) {
                EXPECT_EQ(*list.back(), *twin.back());
                list.pop_back();
                twin.pop_back();
            }
            break;
        case 4:
            if (!twin.empty()) {
                const size_t at = random() % twin.size();
                owned* next = list.erase(list.begin() + at);
                twin.erase(twin.begin() + static_cast<std::ptrdiff_t>(at));
                // Erasing returns the position of the element that followed, now at the same
                // index, or end() when the last one was erased.
                ASSERT_EQ(next, list.begin() + at);
            }
            break;
        case 5:
            // Clearing happens in about one step of seventy, which leaves room for long lists to
            // build up.
            if (random() % 10 == 0) {
                const size_t capacity = list.capacity();
                list.clear();
                twin.clear();
                EXPECT_EQ(list.capacity(), capacity); // kept, as a vector keeps it
            }
            break;
        default: {
            // Moving out leaves the list empty, and moving back restores it.
            compact_vector<owned> moved = std::move(list);
            EXPECT_TRUE(list.empty());
            list = std::move(moved);
            EXPECT_TRUE(moved.empty());
            break;
        }
        }
        expect_same(list, twin, step);
        // A failed ASSERT inside expect_same returns only from that helper, so the loop has to
        // stop itself.
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GE(list.capacity(), list.size());
    // front() needs an element, and the random steps may end on an empty list.
    if (!twin.empty()) EXPECT_EQ(*list.front(), *twin.front());
}

TEST(CompactVector, CopiesAndShrinksKeepTheElementsInOrder) {
    compact_vector<int> list;
    for (int value = 0; value < 5; ++value)
        list.push_back(value * 3);
    // Five pushes leave three spare places, which gives the copy and the shrink something to drop.
    EXPECT_EQ(list.capacity(), 8u);
    const compact_vector<int> copy = list;
    EXPECT_EQ(copy.capacity(), 5u); // a copy holds no spare room
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 5u);
    // The cast gives both pointers the same const type, without which the braced list would have
    // no single element type.
    for (const compact_vector<int>* each : {static_cast<const compact_vector<int>*>(&list), &copy}) {
        ASSERT_EQ(each->size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ((*each)[i], static_cast<int>(i) * 3);
    }
    list.clear();
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 0u); // nothing held at all
    // Assigns into a list that holds no storage; the last element is 4 * 3 = 12.
    list = copy;
    EXPECT_EQ(list.back(), 12);
    const compact_vector<int> empty;
    // Assigning an empty list must remove the five elements already held.
    list = empty;
    EXPECT_TRUE(list.empty());
}

// The automatic-target candidate list against the ordered multimap it stands in for: on seeded
// distances with many repeats, read whole or a prefix first, cleared and reused, every read must give
// the multimap's order (nearest first, equal distances in the order added); a NaN distance counts as
// infinite. Asking for the first accepted candidate without reading the list gives the one a read
// would have come to first. Dropping the candidates after a read prefix leaves the rest in their order.
#include "map/g_map_search_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace map_test {
namespace {

// Stands for objects by address only: the list never reads them.
GMapObjectBase* Object(uintptr_t k) {
    return reinterpret_cast<GMapObjectBase*>((k + 1) * 16);
}

// Seeded distances from few distinct values, so that equal ones abound.
void AddSeeded(GTargetsByDistance& list, size_t count, uint32_t& seed) {
    for (size_t k = 0; k < count; ++k) {
        seed = seed * 1664525u + 1013904223u;
        list.Add(static_cast<float>((seed >> 16) % 23u) * 0.5f, Object(k));
    }
}

// A seeded sparse pick of the objects: one in about `every` (none for 0).
bool Picked(GMapObjectBase& object, uint32_t every) {
    const uintptr_t k = reinterpret_cast<uintptr_t>(&object) / 16 - 1;
    return every != 0 && (k * 2654435761u >> 7) % every == 0;
}

std::vector<GMapObjectBase*> Read(GTargetsByDistance& list) {
    std::vector<GMapObjectBase*> order;
    for (const auto& [d2, object] : list)
        order.push_back(object);
    return order;
}

TEST(TargetsByDistance, GivesTheOrderOfTheMultimapWhateverIsReadFirst) {
    GTargetsByDistance list;
    uint32_t seed = 7;
    for (const size_t count : {0u, 1u, 2u, 17u, 300u}) {
        for (const size_t prefix : {size_t{0}, size_t{1}, count / 2}) {
            list.Clear();
            std::multimap<float, GMapObjectBase*> expected;
            for (size_t k = 0; k < count; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Few distinct distances, so that equal ones abound.
                const float d2 = static_cast<float>((seed >> 16) % 23u) * 0.5f;
                list.Add(d2, Object(k));
                expected.emplace(d2, Object(k));
            }
            ASSERT_EQ(list.Size(), count);
            std::vector<GMapObjectBase*> order;
            for (const auto& entry : expected)
                order.push_back(entry.second);
            // A reader that stops early, then one that reads everything, as the target search does.
            for (size_t k = 0; k < prefix && k < count; ++k)
                EXPECT_EQ(list.At(k).object, order[k]) << count << " candidates, read " << k;
            EXPECT_EQ(Read(list), order) << count << " candidates";
            EXPECT_EQ(Read(list), order) << count << " candidates, read again";
        }
    }
}

TEST(TargetsByDistance, FirstWhereGivesTheFirstAcceptedInReadingOrder) {
    GTargetsByDistance list;
    uint32_t seed = 11;
    for (const size_t count : {0u, 1u, 17u, 300u}) {
        for (const size_t prefix : {size_t{0}, size_t{3}}) {
            // Accepting every object, none, or a sparse seeded few of them.
            for (const uint32_t every : {1u, 0u, 7u}) {
                list.Clear();
                AddSeeded(list, count, seed);
                const auto accepted = [every](GMapObjectBase& object) { return Picked(object, every); };
                // Partly read first, as a reader of the other search point's list may have.
                for (size_t k = 0; k < prefix && k < count; ++k)
                    list.At(k);
                GMapObjectBase* expected = nullptr;
                for (const auto& [d2, object] : list)
                    if (accepted(*object)) {
                        expected = object;
                        break;
                    }
                EXPECT_EQ(list.FirstWhere(accepted), expected)
                    << count << " candidates, read " << prefix << ", every " << every;
            }
        }
    }
}

TEST(TargetsByDistance, DroppingCandidatesAfterAReadPrefixKeepsTheOrderOfTheRest) {
    // Read a prefix (none, part of the first batch, all of it), drop a seeded share of the rest: the
    // list reads as the full order with the dropped left out after the prefix.
    GTargetsByDistance list;
    uint32_t seed = 13;
    for (const size_t count : {0u, 5u, 40u, 300u}) {
        for (const size_t prefix : {size_t{0}, size_t{3}, size_t{16}, count}) {
            for (const uint32_t every : {1u, 2u, 5u}) {
                list.Clear();
                AddSeeded(list, count, seed);
                const auto dropped = [every](GMapObjectBase& object) { return Picked(object, every); };
                GTargetsByDistance full = list;
                std::vector<GMapObjectBase*> expected;
                for (const auto& [d2, object] : full)
                    if (expected.size() < std::min(prefix, count) || !dropped(*object)) expected.push_back(object);
                for (size_t k = 0; k < prefix && k < count; ++k)
                    list.At(k);
                list.DropFrom(std::min(prefix, count), dropped);
                EXPECT_EQ(Read(list), expected) << count << " candidates, read " << prefix << ", every " << every;
            }
        }
    }
}

TEST(TargetsByDistance, CountsANaNDistanceAsInfinite) {
    GTargetsByDistance list;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    list.Add(nan, Object(0));
    list.Add(4.0f, Object(1));
    list.Add(std::numeric_limits<float>::infinity(), Object(2));
    list.Add(1.0f, Object(3));
    EXPECT_EQ(Read(list), (std::vector<GMapObjectBase*>{Object(3), Object(1), Object(0), Object(2)}));
}

} // namespace
} // namespace map_test

// The flat ID tables: the sorted ID map (walked in ID order) and the ID-to-slot hash table, each
// against a std::map on seeded random inserts, reassignments and erases, and their edge cases.
#include "stx/id_slot_table.h"
#include "stx/sorted_id_map.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Seeded draws of IDs from a small range, so that most calls hit an ID already there.
struct Draws {
    uint32_t state;
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on every run and a
    // failure can be repeated from the seed in its message.
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    // The range must not be 0, and the result is always below it: a range of 0xffffffff never
    // draws the ID 0xffffffff.
    uint32_t Id(uint32_t range) { return Next() % range; }
};

// Keeps the order of the walk, so comparing the result with a list checks the sorting along with
// the contents.
std::vector<std::pair<uint32_t, int>> Entries(const stx::sorted_id_map<int>& map) {
    std::vector<std::pair<uint32_t, int>> out;
    for (const auto& entry : map)
        out.emplace_back(entry.id, entry.value);
    return out;
}

TEST(SortedIdMap, WalksInIdOrderWhateverTheOrderOfInserts) {
    stx::sorted_id_map<int> map{{9, 1}, {2, 2}, {0xffffffffu, 3}, {0, 4}, {2, 5}};
    EXPECT_EQ(Entries(map), (std::vector<std::pair<uint32_t, int>>{{0, 4}, {2, 5}, {9, 1}, {0xffffffffu, 3}}))
        << "of a repeated ID the last value stays";
    map.insert_or_assign(5, 6);
    map.insert_or_assign(9, 7);
    EXPECT_EQ(Entries(map),
              (std::vector<std::pair<uint32_t, int>>{{0, 4}, {2, 5}, {5, 6}, {9, 7}, {0xffffffffu, 3}}));
    // The bound is strictly greater: asking for 2, which is present, skips it and gives 5, the
    // same answer as for the absent 3.
    EXPECT_EQ(map.upper_bound(2)->id, 5u);
    EXPECT_EQ(map.upper_bound(3)->id, 5u);
    EXPECT_EQ(map.upper_bound(0xffffffffu), map.end());
}

TEST(SortedIdMap, MissingIdsAreNotFoundAndNotErased) {
    stx::sorted_id_map<int> map;
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_FALSE(map.erase(0));
    EXPECT_EQ(map.upper_bound(0), map.end());
    map.insert_or_assign(10, 1);
    map.insert_or_assign(20, 2);
    // Covers each gap around 10 and 20: before the first, next to either one, between them and
    // after the last. A search that returned the nearest entry without comparing its ID would fail
    // here.
    for (uint32_t missing : {0u, 9u, 11u, 19u, 21u, 0xffffffffu}) {
        EXPECT_EQ(map.find(missing), nullptr) << missing;
        EXPECT_FALSE(map.contains(missing)) << missing;
        EXPECT_FALSE(map.erase(missing)) << missing;
    }
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.erase(10));
    EXPECT_EQ(map.find(10), nullptr);
    // Stops the test before the next line writes through the pointer. That write must change the
    // stored value itself, not a copy.
    ASSERT_NE(map.find(20), nullptr);
    *map.find(20) = 5;
    EXPECT_EQ(Entries(map), (std::vector<std::pair<uint32_t, int>>{{20, 5}}));
    map.clear();
    EXPECT_TRUE(map.empty());
}

TEST(SortedIdMap, AgreesWithAStdMap) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Draws draws{seed};
        stx::sorted_id_map<int> map;
        std::map<uint32_t, int> oracle;
        // With 300 IDs and 5000 calls most IDs come up many times, so inserts, reassignments and
        // erases of both present and absent IDs all occur. About one call in three erases.
        for (int call = 0; call < 5000; ++call) {
            const uint32_t id = draws.Id(300);
            if (draws.Next() % 3 == 0) {
                EXPECT_EQ(map.erase(id), oracle.erase(id) != 0) << seed << " call " << call;
            } else {
                map.insert_or_assign(id, call);
                oracle[id] = call;
            }
            const uint32_t probe = draws.Id(300);
            const int* found = map.find(probe);
            const auto expected = oracle.find(probe);
            // An ASSERT, because the comparison below reads through both results and must not run
            // when only one of them was found.
            ASSERT_EQ(found != nullptr, expected != oracle.end()) << seed << " call " << call;
            if (found) {
                EXPECT_EQ(*found, expected->second);
            }
        }
        // std::map walks its keys in ascending order, so this equality also proves the order of
        // the flat map.
        const std::vector<std::pair<uint32_t, int>> expected(oracle.begin(), oracle.end());
        EXPECT_EQ(Entries(map), expected) << seed;
    }
}

TEST(IdSlotTable, MissingIdsAreNotFoundAndNotErased) {
    stx::id_slot_table table;
    EXPECT_EQ(table.find(0), stx::id_slot_table::no_slot);
    EXPECT_FALSE(table.erase(0));
    // The IDs 0 and 0xffffffff must work like any other, so the table cannot reserve either as a
    // mark for an empty place. 0, 16 and 32 share their low four bits. The largest ID is stored
    // with slot 7 instead of its own value.
    for (uint32_t id : {0u, 1u, 0xffffffffu, 16u, 32u})
        table.assign(id, id == 0xffffffffu ? 7 : id);
    EXPECT_EQ(table.size(), 5u);
    for (uint32_t missing : {2u, 15u, 17u, 0xfffffffeu}) {
        EXPECT_EQ(table.find(missing), stx::id_slot_table::no_slot) << missing;
        EXPECT_FALSE(table.erase(missing)) << missing;
    }
    EXPECT_EQ(table.find(0xffffffffu), 7u);
    table.assign(16, 3);
    EXPECT_EQ(table.find(16), 3u) << "assigning again replaces the slot";
    EXPECT_EQ(table.size(), 5u);
    // After the erase the other entries must still be reachable, which the lookup of 1 checks.
    EXPECT_TRUE(table.erase(0));
    EXPECT_EQ(table.find(0), stx::id_slot_table::no_slot);
    EXPECT_EQ(table.find(1), 1u);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(1), stx::id_slot_table::no_slot);
}

// Erases in the middle of long probe runs move the later entries back: every entry left must still
// be found, through growth and wrap-around at the end of the array.
TEST(IdSlotTable, AgreesWithAStdMap) {
    // The range doubles as the seed. With 40 IDs the same few are assigned and erased over and
    // over; with 0xffffffff nearly every ID is new, so erases seldom find anything and the table
    // keeps growing, to about 12000 entries.
    for (uint32_t range : {40u, 3000u, 0xffffffffu}) {
        Draws draws{range};
        stx::id_slot_table table;
        std::map<uint32_t, uint32_t> oracle;
        for (uint32_t call = 0; call < 20000; ++call) {
            const uint32_t id = draws.Id(range);
            // Two calls in five erase and three assign, so assignments outweigh erases and the
            // table fills up.
            if (draws.Next() % 5 < 2) {
                EXPECT_EQ(table.erase(id), oracle.erase(id) != 0) << range << " call " << call;
            } else {
                table.assign(id, call);
                oracle[id] = call;
            }
            // The sizes are compared after every call, which stops the test at the first operation
            // that went wrong; the lookups wait until the end.
            ASSERT_EQ(table.size(), oracle.size()) << range << " call " << call;
        }
        for (const auto& [id, slot] : oracle)
            ASSERT_EQ(table.find(id), slot) << range << " id " << id;
        // Fresh draws add IDs that were never assigned or have been erased. The loop above cannot
        // notice an erased entry that is still found, as it asks only for IDs the oracle holds.
        for (uint32_t probe = 0; probe < 2000; ++probe) {
            const uint32_t id = draws.Id(range);
            const auto expected = oracle.find(id);
            EXPECT_EQ(table.find(id),
                      expected == oracle.end() ? stx::id_slot_table::no_slot : expected->second)
                << range << " id " << id;
        }
    }
}

} // namespace

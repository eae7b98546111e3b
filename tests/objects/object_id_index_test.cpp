// The object-ID index on its own: lookups, replacement, erasure and the walk in insertion order,
// against a plain list on seeded inserts and erases that grow its table and its array by ID and squeeze
// out its holes.
#include "objects/g_object_id_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The index only stores and compares the pointers: stand-ins that are never dereferenced will do.
GMapObjectBase* Object(uint32_t n) {
    static unsigned char storage[8192];
    return reinterpret_cast<GMapObjectBase*>(&storage[n % sizeof storage]);
}

struct Entry {
    uint32_t id;
    GMapObjectBase* object;
};

std::vector<GMapObjectBase*> Walk(GObjectIDIndex& index) {
    std::vector<GMapObjectBase*> visited;
    index.ForEach([&](GMapObjectBase* object) { visited.push_back(object); });
    return visited;
}

TEST(ObjectIDIndex, MissingIdsAreNotFoundAndAReinsertedIdWalksLast) {
    GObjectIDIndex index;
    EXPECT_EQ(index.Find(0), nullptr);
    index.Erase(5);
    for (uint32_t id : {7u, 0u, 0xffffffffu, 3u})
        index.Insert(id, Object(id));
    for (uint32_t missing : {1u, 2u, 8u, 0xfffffffeu}) {
        EXPECT_EQ(index.Find(missing), nullptr) << missing;
        EXPECT_FALSE(index.Contains(missing)) << missing;
    }
    index.Insert(0, Object(100));
    EXPECT_EQ(index.Find(0), Object(100)) << "an ID inserted again replaces its object in place";
    index.EraseObject(7, Object(8));
    EXPECT_EQ(index.Find(7), Object(7)) << "only the object itself is erased";
    index.Erase(7);
    index.Insert(7, Object(7));
    EXPECT_EQ(Walk(index),
              (std::vector<GMapObjectBase*>{Object(100), Object(0xffffffffu), Object(3), Object(7)}));
    EXPECT_EQ(index.Size(), 4u);
}

TEST(ObjectIDIndex, AgreesWithAListInInsertionOrder) {
    // IDs drawn from `range` values `step` apart: spread far (the hash table's alone), small and
    // close (read from the array by ID), and at first beyond the array's reach but covered once
    // enough entries are held (entered before the array grew over them).
    struct Case {
        uint32_t range;
        uint32_t step;
    };
    for (const Case c : {Case{900, 7919}, Case{900, 1}, Case{2000, 4}}) {
        GObjectIDIndex index;
        std::vector<Entry> oracle;
        uint32_t random = 99;
        auto next = [&random](uint32_t range) {
            random = random * 1664525u + 1013904223u;
            return (random >> 8) % range;
        };
        const uint32_t calls = c.range * 7;
        for (uint32_t call = 0; call < calls; ++call) {
            const uint32_t id = next(c.range) * c.step; // with repeats
            auto held =
                std::find_if(oracle.begin(), oracle.end(), [id](const Entry& e) { return e.id == id; });
            if (next(5) < 2) {
                index.Erase(id);
                if (held != oracle.end()) oracle.erase(held);
            } else if (held != oracle.end()) {
                index.Insert(id, Object(call));
                held->object = Object(call);
            } else {
                index.Insert(id, Object(call));
                oracle.push_back({id, Object(call)});
            }
            ASSERT_EQ(index.Size(), oracle.size()) << "step " << c.step << ", call " << call;
            const uint32_t probe = next(c.range + 10) * c.step;
            held =
                std::find_if(oracle.begin(), oracle.end(), [probe](const Entry& e) { return e.id == probe; });
            ASSERT_EQ(index.Find(probe), held == oracle.end() ? nullptr : held->object)
                << "step " << c.step << ", call " << call << ", ID " << probe;
            if (call % 500 == 0) {
                std::vector<GMapObjectBase*> expected;
                for (const Entry& e : oracle)
                    expected.push_back(e.object);
                ASSERT_EQ(Walk(index), expected) << "step " << c.step << ", call " << call;
                for (const Entry& e : oracle)
                    ASSERT_EQ(index.Find(e.id), e.object) << "step " << c.step << ", call " << call;
            }
        }
    }
}

TEST(ObjectIDIndex, MovingIdsToTheFrontKeepsTheRestInOrderAndSkipsUnknownOnes) {
    GObjectIDIndex index;
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u})
        index.Insert(id, Object(id));
    index.Erase(2);
    // 9 is unknown, 2 was erased, 5 is listed twice.
    index.MoveToFront({5, 9, 3, 2, 5});
    EXPECT_EQ(Walk(index),
              (std::vector<GMapObjectBase*>{Object(5), Object(3), Object(1), Object(4), Object(6)}));
    EXPECT_EQ(index.Size(), 5u);
    for (uint32_t id : {1u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(index.Find(id), Object(id)) << id;
    // Later inserts and erases work on the new order.
    index.Erase(3);
    index.Insert(2, Object(2));
    EXPECT_EQ(Walk(index),
              (std::vector<GMapObjectBase*>{Object(5), Object(1), Object(4), Object(6), Object(2)}));
}

} // namespace

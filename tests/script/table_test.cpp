// Tables: the array/hash split and its growth, lookups along fallback chains, iteration order,
// deep copies, and keys that are not ordinary numbers.
#include "failing_allocations.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// The rooms a constructor's table may get in its own block (see LuaGlobalState::NewTable).
struct Rooms {
    const char* name;
    bool array;
    uint32_t hashBuckets;
};
constexpr Rooms roomKinds[] = {
    {"no room", false, 0}, {"array room", true, 0}, {"2-bucket room", false, 2},
    {"4-bucket room", false, 4}, {"both rooms", true, 4}, {"both rooms, 2 buckets", true, 2},
};

class LuaTableTest : public ::testing::Test {
protected:
    LuaTable& NewTable(const Rooms& rooms = roomKinds[0]) {
        return s.global().NewTable(rooms.array, rooms.hashBuckets);
    }
    LuaValue Str(const char* text) { return LuaValue::String(s.global().NewStringFromText(text)); }
    static LuaValue Num(float f) { return LuaValue::Number(f); }

    // Every (key, value) of a full iteration, in order.
    std::vector<std::pair<LuaValue, LuaValue>> Iterate(const LuaTable& t) {
        std::vector<std::pair<LuaValue, LuaValue>> seen;
        LuaValue key, value;
        while (t.Next(key, value) && seen.size() < 10000)
            seen.emplace_back(key, value);
        return seen;
    }

    test::OpenedState s;
};

TEST_F(LuaTableTest, StoresSplitBetweenArrayAndHashByTheGrowthRule) {
    // Each row: stores made in order on a new table, then the array size and hash entry count.
    struct Case {
        const char* what;
        std::vector<int32_t> stores;
        uint32_t arraySize;
        uint32_t hashSize;
    } cases[] = {
        {"t[5] on empty makes 5 slots", {5}, 5, 0},
        {"t[32] is the last to reach an empty array", {32}, 32, 0},
        {"t[33] on empty goes to the hash part", {33}, 0, 1},
        {"t[40] on empty goes to the hash part", {40}, 0, 1},
        {"t[0] and negatives are hash keys", {0, -1}, 0, 2},
        {"1, 2 then 6 goes to the hash part", {1, 2, 6}, 2, 1},
        {"then 3 doubles the array to 4", {1, 2, 6, 3}, 4, 1},
        {"then 5 grows to 8 and moves 6 in", {1, 2, 6, 3, 5}, 8, 0},
        {"a store past twice the size is hashed", {1, 2, 5}, 2, 1},
        {"exactly twice the size grows to it", {1, 2, 4}, 4, 0},
    };
    for (const Case& c : cases) {
        LuaTable& t = NewTable();
        for (int32_t n : c.stores)
            t.SetInt(n, Num(static_cast<float>(n)));
        EXPECT_EQ(t.ArraySize(), c.arraySize) << c.what;
        EXPECT_EQ(t.hash.Size(), c.hashSize) << c.what;
        for (int32_t n : c.stores)
            EXPECT_EQ(t.GetInt(n).AsNumber(), static_cast<float>(n)) << c.what;
    }
}

TEST_F(LuaTableTest, EmptyArraySlotsReadNilAndNilStoresKeepTheSize) {
    LuaTable& t = NewTable();
    t.SetInt(5, Num(5));
    for (int32_t n = 1; n <= 4; ++n)
        EXPECT_TRUE(t.GetInt(n).IsNil());
    t.SetInt(5, LuaValue::Nil());
    EXPECT_EQ(t.ArraySize(), 5u);
    EXPECT_TRUE(Iterate(t).empty());
}

TEST_F(LuaTableTest, NumberKeysGoByTheirValue) {
    LuaTable& t = NewTable();
    t.Set(Num(2.5f), Str("fraction"));
    t.Set(Num(2.0f), Str("two"));
    EXPECT_EQ(t.ArraySize(), 2u);
    EXPECT_EQ(t.hash.Size(), 1u);
    EXPECT_EQ(test::StringOf(s.state, t.GetInt(2)), "two");
    EXPECT_EQ(test::StringOf(s.state, t.Lookup(Num(2.0f))), "two");
    EXPECT_EQ(test::StringOf(s.state, t.Get(Num(2.5f))), "fraction");
    // Get consults hash parts only, so an integral key there misses the array element.
    EXPECT_TRUE(t.Get(Num(2.0f)).IsNil());
}

TEST_F(LuaTableTest, OddNumberKeysAreOrdinaryHashKeys) {
    const float inf = std::numeric_limits<float>::infinity();
    LuaTable& t = NewTable();
    t.Set(Num(inf), Str("inf"));
    t.Set(Num(-inf), Str("-inf"));
    t.Set(Num(std::nanf("")), Str("nan"));
    t.Set(Num(-0.0f), Str("zero"));
    t.Set(Num(3e9f), Str("big"));
    EXPECT_EQ(t.ArraySize(), 0u);
    EXPECT_EQ(t.hash.Size(), 5u);
    EXPECT_EQ(test::StringOf(s.state, t.Lookup(Num(inf))), "inf");
    EXPECT_EQ(test::StringOf(s.state, t.Lookup(Num(-inf))), "-inf");
    // Every NaN is one key, and -0 and +0 are one key.
    EXPECT_EQ(test::StringOf(s.state, t.Lookup(Num(-std::nanf("7")))), "nan");
    EXPECT_EQ(test::StringOf(s.state, t.Lookup(Num(0.0f))), "zero");
    EXPECT_EQ(test::StringOf(s.state, t.GetInt(0)), "zero");
    EXPECT_EQ(test::StringOf(s.state, t.Lookup(Num(3e9f))), "big");
    t.Set(Num(std::nanf("")), LuaValue::Nil());
    EXPECT_TRUE(t.Lookup(Num(std::nanf(""))).IsNil());
    EXPECT_EQ(t.hash.Size(), 4u);
}

TEST_F(LuaTableTest, NilKeysAndNilValues) {
    LuaTable& t = NewTable();
    t.Set(LuaValue::Nil(), Num(1));
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_TRUE(t.Get(LuaValue::Nil()).IsNil());
    t.Set(Str("a"), Num(1));
    t.Set(Str("a"), LuaValue::Nil());
    EXPECT_EQ(t.hash.Size(), 0u);
    t.Set(Str("missing"), LuaValue::Nil());
    EXPECT_EQ(t.hash.Size(), 0u);
    // A slot made through the hash part directly may hold nil and is iterated with it.
    t.hash.Slot(Str("declared"));
    auto seen = Iterate(t);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].second.IsNil());
}

TEST_F(LuaTableTest, IterationVisitsTheArrayThenHashKeysInInsertionOrder) {
    LuaTable& t = NewTable();
    t.Set(Str("z"), Num(1));
    t.SetInt(1, Num(10));
    t.Set(Str("a"), Num(2));
    t.SetInt(2, Num(20));
    t.SetInt(9, Num(90)); // beyond twice the array size: a hash key, in insertion order
    t.Set(Num(0.5f), Num(3));
    t.Set(Str("m"), Num(4));
    t.Set(Str("a"), Num(5)); // an update keeps the key's place
    auto seen = Iterate(t);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].first.AsNumber(), 1.0f);
    EXPECT_EQ(seen[1].first.AsNumber(), 2.0f);
    EXPECT_EQ(test::StringOf(s.state, seen[2].first), "z");
    EXPECT_EQ(test::StringOf(s.state, seen[3].first), "a");
    EXPECT_EQ(seen[3].second.AsNumber(), 5.0f);
    EXPECT_EQ(seen[4].first.AsNumber(), 9.0f);
    EXPECT_EQ(seen[5].first.AsNumber(), 0.5f);
    EXPECT_EQ(test::StringOf(s.state, seen[6].first), "m");
    // A removed and re-added key goes to the end.
    t.Set(Str("z"), LuaValue::Nil());
    t.Set(Str("z"), Num(9));
    seen = Iterate(t);
    EXPECT_EQ(test::StringOf(s.state, seen.back().first), "z");
}

TEST_F(LuaTableTest, IterationStepsFollowTheNextRules) {
    LuaTable& t = NewTable();
    t.SetInt(1, Num(1));
    t.SetInt(2, Num(2));
    t.Set(Str("h"), Num(3));
    LuaValue key, value;
    // From the last array element the walk continues at the first hash entry.
    key = Num(2);
    ASSERT_TRUE(t.Next(key, value));
    EXPECT_EQ(test::StringOf(s.state, key), "h");
    // A key that is not in the table ends the walk.
    key = Str("absent");
    EXPECT_FALSE(t.Next(key, value));
    key = Str("h");
    EXPECT_FALSE(t.Next(key, value));
    // A removed current element ends it when nothing follows in the array.
    t.SetInt(2, LuaValue::Nil());
    key = Num(2);
    EXPECT_FALSE(t.Next(key, value));
    LuaValue k2;
    EXPECT_EQ(t.NextArray(1, k2, value), -1);
    EXPECT_EQ(t.NextArray(5, k2, value), 0);
}

TEST_F(LuaTableTest, RemovalsDuringIterationSkipOrEndTheWalk) {
    LuaTable& t = NewTable();
    for (int i = 0; i < 10; ++i)
        t.Set(Str(("k" + std::to_string(i)).c_str()), Num(static_cast<float>(i)));
    std::vector<float> visited;
    LuaValue key, value;
    while (t.Next(key, value)) {
        visited.push_back(value.AsNumber());
        if (value.AsNumber() == 2.0f) t.Set(Str("k5"), LuaValue::Nil()); // a later key is skipped
        if (value.AsNumber() == 7.0f) t.Set(key, LuaValue::Nil());       // the current key ends it
    }
    EXPECT_EQ(visited, (std::vector<float>{0, 1, 2, 3, 4, 6, 7}));
    // Many removals and insertions squeeze out the holes without disturbing the order.
    for (int i = 10; i < 2000; ++i) {
        t.Set(Str(("k" + std::to_string(i)).c_str()), Num(static_cast<float>(i)));
        t.Set(Str(("k" + std::to_string(i - 1)).c_str()), LuaValue::Nil());
    }
    visited.clear();
    key = LuaValue::Nil();
    while (t.Next(key, value))
        visited.push_back(value.AsNumber());
    EXPECT_EQ(visited, (std::vector<float>{0, 1, 2, 3, 4, 6, 8, 1999}));
}

TEST_F(LuaTableTest, FallbackChainsAnswerMisses) {
    LuaTable& base = NewTable();
    LuaTable& middle = NewTable();
    LuaTable& t = NewTable();
    base.SetInt(1, Str("from base array"));
    base.Set(Str("name"), Str("base"));
    middle.Set(Str("name"), Str("middle"));
    middle.Set(Num(40), Str("middle hash"));
    t.fallback = &middle;
    middle.fallback = &base;
    EXPECT_EQ(test::StringOf(s.state, t.Get(Str("name"))), "middle");
    EXPECT_EQ(test::StringOf(s.state, t.GetInt(1)), "from base array");
    EXPECT_EQ(test::StringOf(s.state, t.GetInt(40)), "middle hash");
    EXPECT_TRUE(t.Get(Str("none")).IsNil());
    // Stores never reach the fallback.
    t.Set(Str("name"), Str("own"));
    EXPECT_EQ(test::StringOf(s.state, middle.Get(Str("name"))), "middle");
    EXPECT_EQ(test::StringOf(s.state, t.Get(Str("name"))), "own");
    // An element inside the array answers even when nil: the chain is not consulted.
    t.SetInt(1, LuaValue::Nil());
    EXPECT_TRUE(t.GetInt(1).IsNil());
}

TEST_F(LuaTableTest, AFallbackCycleEndsInAMiss) {
    LuaTable& a = NewTable();
    LuaTable& b = NewTable();
    a.fallback = &b;
    b.fallback = &a;
    b.Set(Str("found"), Num(1));
    EXPECT_EQ(a.Get(Str("found")).AsNumber(), 1.0f);
    EXPECT_TRUE(a.Get(Str("missing")).IsNil());
    EXPECT_TRUE(a.GetInt(7).IsNil());
    LuaTable& self = NewTable();
    self.fallback = &self;
    EXPECT_TRUE(self.Get(Str("missing")).IsNil());
    EXPECT_TRUE(self.GetInt(-1).IsNil());
}

TEST_F(LuaTableTest, CountAddsNonNilArrayElementsAndHashEntries) {
    LuaTable& t = NewTable();
    t.SetInt(1, Num(1));
    t.SetInt(3, Num(3));
    t.Set(Str("x"), Num(1));
    EXPECT_EQ(t.Count(), 3u);
}

TEST_F(LuaTableTest, DeepCopyKeepsSharingAndCycles) {
    LuaTable& root = NewTable();
    LuaTable& shared = NewTable();
    LuaTable& keyTable = NewTable();
    shared.SetInt(1, Str("leaf"));
    root.Set(Str("a"), LuaValue::Table(shared.index));
    root.Set(Str("b"), LuaValue::Table(shared.index));
    root.Set(Str("self"), LuaValue::Table(root.index));
    root.Set(LuaValue::Table(keyTable.index), Num(7));
    root.SetInt(1, LuaValue::Table(shared.index));
    root.readOnly = 1;
    root.strict = 1;
    root.fallback = &shared;
    root.cursor = Str("a");

    LuaTable& copy = NewTable();
    LuaTable::CopyMap copied;
    LuaTable::CopyDeep(s.global(), copy, root, copied);

    LuaValue a = copy.Get(Str("a"));
    ASSERT_TRUE(a.IsTable());
    EXPECT_NE(a.payload, shared.index);
    EXPECT_EQ(copy.Get(Str("b")).payload, a.payload);
    EXPECT_EQ(copy.GetInt(1).payload, a.payload);
    EXPECT_EQ(copy.Get(Str("self")).payload, copy.index);
    EXPECT_EQ(test::StringOf(s.state, s.global().Table(a.payload)->GetInt(1)), "leaf");
    // Keys are not copied, and neither are flags, cursor or fallback.
    EXPECT_EQ(copy.Get(LuaValue::Table(keyTable.index)).AsNumber(), 7.0f);
    EXPECT_EQ(copy.readOnly, 0u);
    EXPECT_EQ(copy.strict, 0u);
    EXPECT_EQ(copy.fallback, nullptr);
    EXPECT_TRUE(copy.cursor.IsNil());
    // Iteration order carries over.
    auto original = Iterate(root);
    auto copiedOrder = Iterate(copy);
    ASSERT_EQ(original.size(), copiedOrder.size());
    for (size_t i = 0; i < original.size(); ++i)
        EXPECT_EQ(original[i].first.payload, copiedOrder[i].first.payload) << i;
}

TEST_F(LuaTableTest, DeepCopyOfADeepChainDoesNotRecurse) {
    LuaTable* link = &NewTable();
    LuaTable& head = *link;
    for (int i = 0; i < 200000; ++i) {
        LuaTable& next = NewTable();
        link->SetInt(1, LuaValue::Table(next.index));
        link = &next;
    }
    LuaTable& copy = NewTable();
    LuaTable::CopyMap copied;
    LuaTable::CopyDeep(s.global(), copy, head, copied);
    EXPECT_EQ(copied.size(), 200001u);
}

// Seeded random operations against a plain model: a map of values and a list of insertion order.
TEST_F(LuaTableTest, MatchesAPlainModelUnderRandomOperations) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        const Rooms& rooms = roomKinds[seed % std::size(roomKinds)];
        SCOPED_TRACE(rooms.name);
        LuaTable& t = NewTable(rooms);
        LuaTable& other = NewTable();
        for (int n = 59; n >= 0; n -= 2)
            other.Set(Str(("s" + std::to_string(n)).c_str()), Num(static_cast<float>(n)));
        std::map<float, float> numbers; // integral and fractional number keys
        std::map<uint32_t, float> strings;
        auto keyFor = [&](uint32_t pick) -> LuaValue {
            uint32_t kind = pick % 3;
            if (kind == 0) return Num(static_cast<float>(static_cast<int>(pick % 90) - 5));
            if (kind == 1) return Num(static_cast<float>(pick % 50) + 0.5f);
            return Str(("s" + std::to_string(pick % 60)).c_str());
        };
        for (int step = 0; step < 3000; ++step) {
            LuaValue key = keyFor(random());
            bool erase = random() % 4 == 0;
            LuaValue value = erase ? LuaValue::Nil() : Num(static_cast<float>(step));
            t.Set(key, value);
            if (key.IsNumber()) {
                if (erase)
                    numbers.erase(key.AsNumber());
                else
                    numbers[key.AsNumber()] = static_cast<float>(step);
            } else {
                if (erase)
                    strings.erase(key.payload);
                else
                    strings[key.payload] = static_cast<float>(step);
            }
            LuaValue probe = keyFor(random());
            const LuaValue& found = t.Lookup(probe);
            if (probe.IsNumber()) {
                auto it = numbers.find(probe.AsNumber());
                ASSERT_EQ(found.IsNil(), it == numbers.end()) << "seed " << seed << " step " << step;
                if (it != numbers.end()) {
                    ASSERT_EQ(found.AsNumber(), it->second);
                }
            } else {
                auto it = strings.find(probe.payload);
                ASSERT_EQ(found.IsNil(), it == strings.end()) << "seed " << seed << " step " << step;
                // The machine's lookup through the string's position hint agrees, also while a
                // table of another layout moves the hint around.
                uint16_t& hint = s.global().StringNodeHint(probe.payload);
                ASSERT_EQ(t.hash.FindString(probe, hint), t.hash.FindNormalized(probe));
                ASSERT_EQ(other.hash.FindString(probe, hint), other.hash.FindNormalized(probe));
                if (it != strings.end()) {
                    ASSERT_EQ(found.AsNumber(), it->second);
                }
            }
        }
        auto seen = Iterate(t);
        EXPECT_EQ(seen.size(), numbers.size() + strings.size()) << "seed " << seed;
        EXPECT_EQ(t.Count(), numbers.size() + strings.size());
        for (auto& [key, value] : seen)
            EXPECT_EQ(t.Lookup(key).AsNumber(), value.AsNumber());
        // Array elements come first, in increasing order, before every hash entry.
        float lastArrayKey = 0;
        bool inHash = false;
        for (auto& [key, value] : seen) {
            int32_t n;
            bool inArray = key.IsNumber() && LuaNumberToIndex(key.AsNumber(), n) && n >= 1 &&
                           static_cast<uint32_t>(n) <= t.ArraySize();
            if (inArray) {
                EXPECT_FALSE(inHash) << "seed " << seed;
                EXPECT_GT(key.AsNumber(), lastArrayKey);
                lastArrayKey = key.AsNumber();
            } else {
                inHash = true;
            }
        }
    }
}

// Table n of a round holds 1 + n % 70 fields, alternately fractional numbers and strings: hash
// storage of every size the pool serves and of larger ones.
TEST_F(LuaTableTest, HashStorageOfFreedTablesServesNewTablesWithoutTouchingLiveOnes) {
    auto keyOf = [&](uint32_t field) {
        return field % 2 ? Str(("f" + std::to_string(field)).c_str()) : Num(static_cast<float>(field) + 0.5f);
    };
    struct Kept {
        CLuaObjectRef ref;
        uint32_t fields;
        float base;
    };
    std::vector<Kept> kept;
    for (uint32_t round = 0; round < 3; ++round) {
        // More tables than are recycled whole, so the rest give their storage back to the pool.
        for (uint32_t n = 0; n < 3000; ++n) {
            LuaTable& t = NewTable(roomKinds[n % std::size(roomKinds)]);
            uint32_t fields = 1 + n % 70;
            float base = static_cast<float>(round * 100000 + n * 100);
            for (uint32_t field = 0; field < fields; ++field)
                t.Set(keyOf(field), Num(base + static_cast<float>(field)));
            if (n % 5 == round) kept.push_back({s.global().MakeRef(LuaValue::Table(t.index)), fields, base});
        }
        s.global().Collect();
        for (const Kept& k : kept) {
            auto seen = Iterate(*s.global().Table(k.ref.Value().payload));
            ASSERT_EQ(seen.size(), k.fields) << "round " << round;
            for (uint32_t field = 0; field < k.fields; ++field) {
                ASSERT_TRUE(LuaRawEqual(seen[field].first, keyOf(field))) << "round " << round;
                ASSERT_EQ(seen[field].second.AsNumber(), k.base + static_cast<float>(field))
                    << "round " << round;
            }
        }
    }
}

// A room counts in the collector's estimate as the storage it stands for, so a table paces the
// collector alike with or without one, also once it has grown out of its room.
TEST_F(LuaTableTest, RoomsCountInTheEstimateAsSeparateStorageDoes) {
    std::vector<LuaValue> names;
    for (int n = 0; n < 9; ++n)
        names.push_back(Str(("field" + std::to_string(n)).c_str()));
    auto fill = [&](LuaTable& t, int items, int fields) {
        for (int n = items; n >= 1; --n) // the order SETLIST stores in
            t.SetInt(n, Num(static_cast<float>(n)));
        for (int n = 0; n < fields; ++n)
            t.Set(names[static_cast<size_t>(n)], Num(static_cast<float>(n)));
    };
    auto bytesOf = [&](const Rooms& rooms, int items, int fields) {
        const uint32_t before = s.global().AllocatedBytes();
        fill(NewTable(rooms), items, fields);
        return s.global().AllocatedBytes() - before;
    };
    for (const Rooms& rooms : roomKinds)
        for (int items : {0, 1, 2, 4, 5, 9})
            for (int fields : {0, 1, 2, 3, 5, 9})
                EXPECT_EQ(bytesOf(rooms, items, fields), bytesOf(roomKinds[0], items, fields))
                    << rooms.name << ", " << items << " items, " << fields << " fields";
}

TEST_F(LuaTableTest, AHashPartThatCannotGrowIsLeftAsItWas) {
    LuaTable& t = NewTable();
    // 64 keys fill a part whose next size comes from operator new; three holes are too few to
    // squeeze, so the next new key needs the larger block.
    std::vector<LuaValue> keys;
    for (int n = 0; n < 64; ++n) {
        keys.push_back(Num(static_cast<float>(n) + 0.5f));
        t.Set(keys.back(), Num(static_cast<float>(n)));
    }
    for (int n : {3, 30, 40})
        t.Set(keys[n], LuaValue::Nil());
    auto before = Iterate(t);
    {
        test::FailingAllocations refuse;
        EXPECT_THROW(t.Set(Num(100.5f), Num(100)), std::bad_alloc);
        EXPECT_GT(refuse.Refused(), 0u);
    }
    auto after = Iterate(t);
    ASSERT_EQ(after.size(), before.size());
    for (size_t n = 0; n < before.size(); ++n) {
        EXPECT_TRUE(LuaRawEqual(after[n].first, before[n].first));
        EXPECT_EQ(t.Lookup(before[n].first).AsNumber(), before[n].second.AsNumber());
    }
    EXPECT_TRUE(t.Lookup(Num(100.5f)).IsNil());
    EXPECT_TRUE(t.Lookup(keys[30]).IsNil());
    // With memory back the key goes in after the others.
    t.Set(Num(100.5f), Num(100));
    after = Iterate(t);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().first.AsNumber(), 100.5f);
    EXPECT_EQ(t.Lookup(keys[63]).AsNumber(), 63.0f);
}

} // namespace

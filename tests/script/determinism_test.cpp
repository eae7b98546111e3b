// Two states fed the same operations agree on every index and every iteration order, however the
// heap beneath them is laid out: nothing observable may depend on an address.
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs a seeded mix of table and string work with collections in between and returns a trace of
// everything a script could observe: payload words and the order of every table iteration.
std::vector<uint32_t> Trace(uint32_t seed, size_t heapNoise) {
    test::OpenedState s;
    LuaGlobalState& g = s.global();
    std::vector<std::unique_ptr<char[]>> noise; // different allocations between the two runs
    std::mt19937 random(seed);
    std::vector<uint32_t> trace;
    LuaTable& root = g.NewTable();
    s.state.Push(LuaValue::Table(root.index));
    for (int step = 0; step < 4000; ++step) {
        if (heapNoise) noise.push_back(std::make_unique<char[]>(heapNoise + step % 97));
        uint32_t pick = random();
        LuaValue key;
        switch (pick % 4) {
        case 0:
            key = LuaValue::Number(static_cast<float>(pick % 300));
            break;
        case 1:
            key = LuaValue::Number(static_cast<float>(pick % 50) / 4.0f);
            break;
        case 2:
            key = LuaValue::String(g.NewStringFromText(("k" + std::to_string(pick % 500)).c_str()));
            break;
        default:
            key = LuaValue::Table(g.NewTable().index);
            break;
        }
        LuaValue value = pick % 5 == 0 ? LuaValue::Nil() : LuaValue::Table(g.NewTable().index);
        root.Set(key, value);
        trace.push_back(key.payload);
        trace.push_back(value.payload);
        if (step % 500 == 499) g.Collect();
    }
    LuaValue key, value;
    while (root.Next(key, value)) {
        trace.push_back(key.tag);
        trace.push_back(key.payload);
        trace.push_back(value.payload);
    }
    return trace;
}

TEST(LuaDeterminismTest, TheSameOperationsGiveTheSameIndicesAndOrders) {
    for (uint32_t seed : {1u, 2u, 3u})
        EXPECT_EQ(Trace(seed, 0), Trace(seed, 24)) << seed;
}

} // namespace

// Generation-checked words for engine pointers: stale words never resolve.
#include "script/engine_handles.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(LuaEngineHandlesTest, InternedPointersResolveUntilRevoked) {
    LuaEngineHandles handles;
    float point[3] = {1, 2, 3};
    float other[2] = {4, 5};
    uint32_t word = handles.Intern(point);
    EXPECT_NE(word, 0u);
    EXPECT_EQ(handles.Intern(point), word); // the same storage keeps its word
    EXPECT_NE(handles.Intern(other), word);
    EXPECT_EQ(handles.Resolve(word), point);
    EXPECT_EQ(handles.Resolve(0), nullptr);
    EXPECT_EQ(handles.Resolve(0xFFFFFu), nullptr);
    handles.Revoke(point);
    EXPECT_EQ(handles.Resolve(word), nullptr);
    EXPECT_EQ(handles.LiveCount(), 1u);
    handles.Revoke(point); // a second revoke does nothing
    uint32_t again = handles.Intern(point);
    EXPECT_NE(again, word);
    EXPECT_EQ(handles.Resolve(again), point);
    EXPECT_EQ(handles.Resolve(word), nullptr);
}

TEST(LuaEngineHandlesTest, AReusedSlotNeverRevivesAnOldWord) {
    LuaEngineHandles handles;
    int storage[2];
    std::set<uint32_t> seen;
    // More reuses than the generation field can count: the slot is retired instead of wrapping.
    for (uint32_t i = 0; i < LuaEngineHandles::generationLimit + 100; ++i) {
        const void* p = &storage[i % 2];
        uint32_t word = handles.Intern(p);
        ASSERT_TRUE(seen.insert(word).second) << i;
        handles.Revoke(p);
    }
    for (uint32_t word : seen)
        ASSERT_EQ(handles.Resolve(word), nullptr);
}

} // namespace

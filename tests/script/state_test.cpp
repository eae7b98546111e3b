// States and threads: stack geometry and growth, the index rule, thread sets and type names.
#include "script_test_support.h"

#include "script/clock.h"

#include <gtest/gtest.h>

namespace {

// Drives script states through their API and checks the stack, the frame records and the thread
// bookkeeping behind it. The stack, type-name and table tests work on an OpenedState, while the
// thread tests open bare states beside a CapturedErrors so that they can choose which state closes
// or dies first. LuaEngineMainState and LuaMillisecondClock are process-wide, so a test that sets
// one must put it back before it ends, or later tests would run with it.
TEST(LuaStateTest, NewStateHasTheDocumentedGeometry) {
    test::OpenedState s;
    LuaState& L = s.state;
    EXPECT_EQ(L.stackSize, 45u);
    EXPECT_EQ(L.stackLimit - L.stack, 39); // 40 usable slots, 5 of slack above the limit
    EXPECT_EQ(L.callInfoSize, 8u);
    EXPECT_EQ(L.ci, L.callInfos);
    EXPECT_EQ(L.callDepth, 0);
    EXPECT_EQ(L.ci->base, L.stack);
    EXPECT_EQ(L.ci->top, L.stack + 20);
    EXPECT_EQ(L.ci->state, LuaCallIsC);
    EXPECT_EQ(L.top, L.stack);
    EXPECT_EQ(L.base, L.stack);
    EXPECT_TRUE(L.globals.IsTable());
    EXPECT_EQ(L.global->owner, &L);
    EXPECT_EQ(L.global->ThreadCount(), 1u);
    EXPECT_EQ(L.global->CollectThreshold(), 65536u);
    EXPECT_EQ(L.executionTimeLimit, 0u);
}

TEST(LuaStateTest, IndicesCountFromBaseOrFromTop) {
    test::OpenedState s;
    LuaState& L = s.state;
    for (float f : {10.0f, 20.0f, 30.0f})
        L.PushNumber(f);
    struct Case {
        int index;
        bool isNil;
        float value;
    } cases[] = {{1, false, 10}, {3, false, 30}, {-1, false, 30}, {-3, false, 10}, {0, true, 0},
                 {4, true, 0},   {-4, true, 0},  {1000, true, 0}, {-1000, true, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(L.IsNil(c.index), c.isNil) << c.index;
        // The value column of the nil rows is only filler, so it is not compared.
        if (!c.isNil) {
            EXPECT_EQ(L.ToNumber(c.index), c.value) << c.index;
        }
    }
    // Index 0 resolves to top, one past the last pushed value, which is why the table above
    // expects no number there.
    EXPECT_EQ(L.IndexToSlot(0), L.top);
    EXPECT_EQ(L.IndexToSlot(-1), L.top - 1);
    EXPECT_EQ(L.IndexToSlot(1), L.base);
}

TEST(LuaStateTest, CheckStackGrowsByTheSizeRule) {
    struct Case {
        int filled;
        uint32_t n;
        uint32_t newSize;
    } cases[] = {
        {0, 10, 45},    // 39 slots remain: nothing to do
        {35, 3, 45},    // 4 remain, 3 asked
        {35, 4, 90},    // at most n remain: double
        {35, 10, 90},   // n below the size: double
        {35, 100, 150}, // n above the size: size + n + 5
    };
    for (const Case& c : cases) {
        test::OpenedState s;
        LuaState& L = s.state;
        for (int i = 0; i < c.filled; ++i)
            L.PushNumber(static_cast<float>(i));
        // The pushes alone must not have grown the stack, or the row would test the wrong starting
        // size. With 35 filled, 39 - 35 = 4 slots remain below the limit.
        if (c.filled) {
            ASSERT_EQ(L.stackSize, 45u);
        }
        L.CheckStack(c.n);
        EXPECT_EQ(L.stackSize, c.newSize) << c.filled << " " << c.n;
        EXPECT_EQ(L.stackLimit, L.stack + L.stackSize - 6);
        // The room left must be strictly more than n. That is why asking for 4 with 4 remaining
        // grows the stack: at 90 slots the limit is 84, leaving 49. The last row gives 45 + 100 +
        // 5 = 150 slots, a limit of 144 and 109 left for the 100 asked.
        EXPECT_GT(L.stackLimit - L.top, static_cast<ptrdiff_t>(c.n));
        for (int i = 0; i < c.filled; ++i)
            EXPECT_EQ(L.ToNumber(i + 1), static_cast<float>(i));
    }
}

TEST(LuaStateTest, PushingGrowsTheStackBeforeTheLimitIsReached) {
    test::OpenedState s;
    LuaState& L = s.state;
    // 38 values leave one slot below the limit at 39, so the size is still the first one; the 39th
    // push is the one that grows it.
    for (int i = 0; i < 38; ++i)
        L.PushNumber(static_cast<float>(i));
    EXPECT_EQ(L.stackSize, 45u);
    L.PushNumber(38);
    EXPECT_EQ(L.stackSize, 90u);
    for (int i = 0; i < 1000; ++i)
        L.PushNumber(static_cast<float>(39 + i));
    EXPECT_LE(L.top, L.stackLimit);
    // Growth moves the values to a larger block more than once here, so every one of the 1039 is
    // read back. ASSERT stops at the first mismatch instead of reporting hundreds.
    for (int i = 0; i < 1039; ++i)
        ASSERT_EQ(L.ToNumber(i + 1), static_cast<float>(i));
}

TEST(LuaStateTest, GrowingRepointsRecordsAndOpenUpvalues) {
    test::OpenedState s;
    LuaState& L = s.state;
    L.PushNumber(1);
    L.PushNumber(2);
    // The cell points at the second slot, which holds 2, and is linked by hand as the sole open
    // upvalue. Growth has to find it through openUpValues to repoint it.
    LuaUpValue& cell = s.global().NewUpValue(L.stack + 1);
    L.openUpValues = &cell;
    L.ci->top = L.top;
    // Only 37 slots remain, so asking for 200 forces a new block. Pointers into the old one would
    // dangle, so the checks below compare against the new L.stack.
    L.CheckStack(200);
    EXPECT_EQ(cell.v, L.stack + 1);
    EXPECT_EQ(cell.v->AsNumber(), 2.0f);
    EXPECT_EQ(L.ci->base, L.stack);
    EXPECT_EQ(L.ci->top, L.stack + 2);
    // Closing from the bottom slot upward takes in the cell: its value moves into the cell itself
    // and the list becomes empty.
    L.CloseUpValues(L.stack);
    EXPECT_FALSE(cell.IsOpen());
    EXPECT_EQ(cell.value.AsNumber(), 2.0f);
    EXPECT_EQ(L.openUpValues, nullptr);
}

TEST(LuaStateTest, SetTopIndexGrowsWithNilAndShrinks) {
    test::OpenedState s;
    LuaState& L = s.state;
    L.PushNumber(1);
    L.SetTopIndex(4);
    EXPECT_EQ(L.FrameCount(), 4);
    EXPECT_TRUE(L.IsNil(4));
    EXPECT_EQ(L.ToNumber(1), 1.0f);
    // A negative index names the new top element: with four values, -2 is the third, so three
    // stay.
    L.SetTopIndex(-2); // drops one
    EXPECT_EQ(L.FrameCount(), 3);
    L.SetTopIndex(0);
    EXPECT_EQ(L.FrameCount(), 0);
    L.SetTopIndex(-5); // never below the frame
    EXPECT_EQ(L.FrameCount(), 0);
    // 300 exceeds the initial 45 slots, so setting the top has to grow the stack as well as fill
    // it with nil.
    L.SetTopIndex(300);
    EXPECT_EQ(L.FrameCount(), 300);
    EXPECT_TRUE(L.IsNil(300));
}

TEST(LuaStateTest, ThreadsShareTheEngineMainStatesGlobals) {
    test::CapturedErrors errors;
    LuaState main, other;
    main.Open();
    other.Open();
    LuaEngineMainState = &main;
    {
        // The engine's main state wins over the argument: the thread joins main's set though other
        // was passed. Leaving the block destroys the thread, which brings main's count back to 1.
        auto thread = LuaState::NewThread(other);
        EXPECT_EQ(thread->global, main.global);
        EXPECT_EQ(thread->globals.payload, main.globals.payload);
        EXPECT_EQ(main.global->ThreadCount(), 2u);
        EXPECT_EQ(other.global->ThreadCount(), 1u);
        EXPECT_EQ(thread->stackSize, 45u);
    }
    EXPECT_EQ(main.global->ThreadCount(), 1u);
    // Cleared before main goes out of scope, since the pointer would otherwise dangle. With no
    // engine main state, NewThread falls back to the state it is given.
    LuaEngineMainState = nullptr;
    auto own = LuaState::NewThread(other);
    EXPECT_EQ(own->global, other.global);
}

TEST(LuaStateTest, CloseLeavesTheThreadSetAndTheOwnerFreesTheGlobalState) {
    test::CapturedErrors errors;
    LuaState main;
    main.Open();
    auto thread = LuaState::NewThread(main);
    thread->Close();
    EXPECT_EQ(main.global->ThreadCount(), 1u);
    main.Close();
    EXPECT_EQ(main.global, nullptr);
    main.Close(); // a second close does nothing
}

TEST(LuaStateTest, AThreadOutlivingItsOwnerIsCutLoose) {
    test::CapturedErrors errors;
    // Held on the heap so that the owner can be destroyed before its thread; plain locals would go
    // in the reverse order of their declaration.
    auto main = std::make_unique<LuaState>();
    main->Open();
    auto thread = LuaState::NewThread(*main);
    main.reset();
    EXPECT_EQ(thread->global, nullptr);
    thread.reset(); // must not touch the freed global state
}

uint32_t threadClock = 0;
uint32_t AdvancingThreadClock() {
    // Each reading moves time on by 10 ms, so a limit of 100 is passed after a handful of
    // readings, without real waiting.
    return threadClock += 10;
}

// A trigger's thread that loops for ever is stopped by the main state's limit, also when the main
// state's limit changes after the thread was made.
TEST(LuaStateTest, AThreadObeysItsMainStatesTimeLimit) {
    test::CapturedErrors errors;
    LuaState main;
    main.Open();
    auto thread = LuaState::NewThread(main);
    main.executionTimeLimit = 100;
    const LuaClockFunction savedClock = LuaMillisecondClock;
    LuaMillisecondClock = AdvancingThreadClock;
    // EXPECT rather than ASSERT, so that a failure still reaches the line that restores the clock.
    EXPECT_NE(thread->DoString("while true do end", "loop"), 0);
    LuaMillisecondClock = savedClock;
    EXPECT_EQ(test::CapturedErrors::Last(), "Run time limit reached on line 1 in loop\r\n");
    thread->Close();
    main.Close();
}

TEST(LuaStateTest, TypeNamesByTag) {
    test::OpenedState s;
    LuaUserTypeRegistry& registry = s.global().UserTypes();
    LuaUserType& first = registry.Register("Point3D");
    LuaUserType& second = registry.Register("Point3D");
    // Registering the same name twice makes two types, so a name does not identify a type. They
    // take tags 8 and 9 in the table below, and 10 is the first tag without a type.
    EXPECT_NE(first.index, second.index);
    struct Case {
        uint32_t tag;
        const char* name;
    } cases[] = {{0, "Nil"},     {1, "Boolean"}, {2, "Handle"},   {3, "Number"},
                 {4, "String"},  {5, "Table"},   {6, "Function"}, {7, "Function"},
                 {8, "Point3D"}, {9, "Point3D"}, {10, "Unknown"}};
    for (const Case& c : cases)
        EXPECT_STREQ(s.state.TypeName(c.tag), c.name) << c.tag;
}

TEST(LuaStateTest, TheClassRegistryStopsAtItsCapacity) {
    test::OpenedState s;
    LuaUserTypeRegistry& registry = s.global().UserTypes();
    LuaUserType& first = registry.Register("First");
    // Starts at 1 because "First" already holds one place; the loop fills the rest up to the
    // capacity exactly.
    for (uint32_t i = 1; i < LuaUserTypeRegistry::capacity; ++i)
        registry.Register("More");
    EXPECT_STREQ(first.name, "First"); // the reference stayed valid
    EXPECT_THROW(registry.Register("One too many"), LuaException);
    EXPECT_EQ(test::CapturedErrors::Last(), "Lua Internal Error too many script classes (limit=1024)\r\n");
    EXPECT_EQ(registry.Size(), LuaUserTypeRegistry::capacity);
}

TEST(LuaStateTest, ApiReadsConvertByType) {
    test::OpenedState s;
    LuaState& L = s.state;
    L.PushNumber(-7.9f);
    L.PushHandle(0xFF008001u);
    L.PushString(nullptr);
    L.PushNumber(1.0f / 3.0f);
    L.PushUnsigned(0x80000000u);
    L.PushByte(255);
    // Conversion cuts toward zero; rounding down would give -8.
    EXPECT_EQ(L.ToInteger(1), -7);
    EXPECT_EQ(L.ToHandle(2), 0xFF008001u);
    EXPECT_EQ(L.ToHandle(1), 0u);
    EXPECT_TRUE(L.IsNil(3));
    EXPECT_STREQ(L.ToString(4), "0.33333");
    EXPECT_TRUE(L.IsString(4)); // converted in place
    EXPECT_STREQ(L.ToString(3), "");
    // 2147483648 is 2 to the 31st, which a float holds exactly. Passing it through a signed
    // integer would make it negative.
    EXPECT_EQ(L.ToNumber(5), 2147483648.0f);
    EXPECT_EQ(L.ToNumber(6), 255.0f);
    EXPECT_FALSE(L.ToBoolean(3));
    EXPECT_TRUE(L.ToBoolean(1));
}

TEST(LuaStateTest, ApiTableAccessIsRawAndChecksTheTable) {
    test::OpenedState s;
    LuaState& L = s.state;
    L.PushNewTable();
    s.state.ToTable(1)->readOnly = 1;
    L.PushString("key");
    L.PushNumber(5);
    L.SetTable(1); // a read-only table still takes raw stores
    L.PushString("key");
    L.GetTable(1);
    EXPECT_EQ(L.ToNumber(-1), 5.0f);
    L.SetTopIndex(1);
    L.PushNumber(3);
    L.SetField(1, "field"); // into the table directly beneath the value
    L.PushString("field");
    L.GetTable(1);
    EXPECT_EQ(L.ToNumber(-1), 3.0f);
    L.SetTopIndex(0);
    // Slot 1 now holds a number instead of the table, so the lookup has to raise an error.
    L.PushNumber(1);
    L.PushString("key");
    EXPECT_THROW(L.GetTable(1), LuaException);
    EXPECT_EQ(test::CapturedErrors::Last(), "Can not index type Number in C Function\r\n");
}

} // namespace

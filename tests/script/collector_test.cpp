// The collector: roots (holders, thread stacks, globals, reserved words), what marking reaches,
// the threshold rule, and the byte estimate.
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts in these tests are compared with a number taken in the same test, since an opened state
// already holds tables, strings and closures of its own.
class LuaCollectorTest : public ::testing::Test {
protected:
    // Whatever opening the state left unreachable goes first, so counts below start clean.
    void SetUp() override { g().Collect(); }
    LuaGlobalState& g() { return s.global(); }
    LuaState& L() { return s.state; }
    // A table reachable only through what the test does with the returned value.
    LuaValue MakeTable() { return LuaValue::Table(g().NewTable().index); }
    // A freed index gives null, which is tested before the mark is read. The mark is expected to
    // be 0 because the sweep clears it on everything that survives.
    bool TableAlive(uint32_t index, uint32_t expectedMark = 0) {
        LuaTable* t = g().Table(index);
        return t && t->mark == expectedMark;
    }
    test::OpenedState s;
};

// Copying a holder shares the one list entry, so the count stays 1 with two holders. Resetting the
// first must not release the value, since the second still uses the entry.
TEST_F(LuaCollectorTest, HoldersKeepValuesAliveUntilTheLastOneGoes) {
    LuaValue table = MakeTable();
    CLuaObjectRef first = g().MakeRef(table);
    CLuaObjectRef second = first;
    EXPECT_EQ(g().HandleCount(), 1u);
    // Several collections in a row show that the holder is treated as a root each time and not
    // only in the first collection after it was made.
    for (int i = 0; i < 3; ++i)
        g().Collect();
    EXPECT_TRUE(TableAlive(table.payload));
    first.Reset();
    g().Collect();
    EXPECT_TRUE(TableAlive(table.payload));
    second.Reset();
    uint32_t before = g().TableCount();
    g().Collect(); // drops the list entry and frees the table in the same collection
    EXPECT_EQ(g().HandleCount(), 0u);
    EXPECT_EQ(g().TableCount(), before - 1);
}

TEST_F(LuaCollectorTest, AFunctionKeptOnlyByAHolderSurvives) {
    test::ProtoBuilder builder(L());
    builder.Op(test::ABC(OP_RETURN, 0, 1, 0));
    LuaValue function = builder.NewClosure();
    CLuaObjectRef ref = g().MakeRef(function);
    // Both counts are taken while the function exists, so the final checks expect one less of
    // each.
    uint32_t closures = g().ClosureCount(), protos = g().ProtoCount();
    for (int i = 0; i < 5; ++i)
        g().Collect();
    EXPECT_EQ(g().ClosureCount(), closures);
    EXPECT_EQ(g().ProtoCount(), protos);
    // The value pushed from the holder is a root of its own while it is on the stack. It has to be
    // popped before the reset, or the closure would outlive its holder.
    L().PushObject(ref);
    EXPECT_TRUE(L().IsScriptFunction(-1));
    L().SetTopIndex(0);
    ref.Reset();
    g().Collect();
    EXPECT_EQ(g().ClosureCount(), closures - 1);
    // The prototype was reachable only through its closure, so both go in the same collection.
    EXPECT_EQ(g().ProtoCount(), protos - 1);
}

// Nil needs no protection from the collector, so no list entry is made for it, and pushing the
// empty holder gives nil again.
TEST_F(LuaCollectorTest, AHolderOfNilIsEmpty) {
    CLuaObjectRef ref = g().MakeRef(LuaValue::Nil());
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(g().HandleCount(), 0u);
    L().PushObject(ref);
    EXPECT_TRUE(L().IsNil(-1));
    L().PushNumber(1);
    // MakeStringRef does not convert: a number in the slot gives an empty holder and not its text.
    EXPECT_TRUE(L().MakeStringRef(-1).IsEmpty());
    L().PushString("s");
    EXPECT_FALSE(L().MakeStringRef(-1).IsEmpty());
}

// Strings, tables and C functions are indices into their own global state and mean nothing in
// another. A string is made again from its text, a C function is entered again by its pointer, and
// a table becomes nil. Numbers and handles hold their value directly and pass unchanged.
TEST_F(LuaCollectorTest, HoldersPushedIntoAnotherStateCarryOnlyWhatCanCross) {
    test::OpenedState other;
    LuaGlobalState& og = other.global();
    auto fn = [](LuaState*) { return 0; };
    struct Case {
        LuaValue value;
        uint32_t tagThere;
    } cases[] = {
        {LuaValue::String(og.NewStringFromText("crossing text")), LuaTagString},
        {LuaValue::CFunction(og.InternCFunction(fn)), LuaTagCFunction},
        {LuaValue::Table(og.NewTable().index), LuaTagNil},
        {LuaValue::Number(2.5f), LuaTagNumber},
        {LuaValue::Handle(77), LuaTagHandle},
    };
    // The pushed values stay on the stack, so row n ends up at index n. The checks below rely on
    // that order: text at 1, C function at 2, number at 4, handle at 5.
    for (const Case& c : cases) {
        CLuaObjectRef ref = og.MakeRef(c.value);
        L().PushObject(ref);
        EXPECT_EQ(L().Type(-1), c.tagThere) << c.value.tag;
    }
    EXPECT_STREQ(L().ToString(1), "crossing text");
    EXPECT_EQ(g().CFunction(L().ValueAt(2).payload), static_cast<LuaCFunction>(fn));
    EXPECT_EQ(L().ToNumber(4), 2.5f);
    EXPECT_EQ(L().ToHandle(5), 77u);
}

// The holders are declared outside the block and the state inside it, so the state is destroyed
// while three holders still refer to it. Closing must empty each of them, the copy included.
TEST_F(LuaCollectorTest, HoldersOutlivingTheirStateAreEmpty) {
    CLuaObjectRef text, table, copy;
    {
        test::OpenedState closing;
        LuaState& C = closing.state;
        C.PushString("kept text");
        text = C.MakeStringRef(-1);
        copy = text;
        C.PushNewTable();
        table = C.MakeRef(-1);
        // False means the held text equals the given one, so nothing has changed while the state
        // is open.
        EXPECT_FALSE(ReadStringProperty(text, "kept text"));
    }
    // The loop goes over pointers so that the original holders are examined and not fresh copies
    // of them.
    for (const CLuaObjectRef* ref : {&text, &table, &copy}) {
        EXPECT_TRUE(ref->IsEmpty());
        EXPECT_EQ(ref->Global(), nullptr);
        EXPECT_TRUE(ref->Value().IsNil());
        L().PushObject(*ref);
        EXPECT_TRUE(L().IsNil(-1));
    }
    // The "has changed" test reads nothing of the closed state: no string is held any more.
    EXPECT_TRUE(ReadStringProperty(text, "kept text"));
    // An empty holder compared with a null text counts as unchanged.
    EXPECT_FALSE(ReadStringProperty(copy, nullptr));
    // Copies and resets of such holders stay harmless.
    CLuaObjectRef another = table;
    another.Reset();
    EXPECT_TRUE(another.IsEmpty());
}

TEST_F(LuaCollectorTest, OnlyStackSlotsBelowTheTopAreRoots) {
    L().PushNewTable();
    L().PushNewTable();
    // Both indices are read while the two tables are below the top, since the second slot is given
    // up before the collection.
    uint32_t kept = L().ValueAt(1).payload;
    uint32_t dropped = L().ValueAt(2).payload;
    L().SetTopIndex(1);
    g().Collect();
    EXPECT_TRUE(TableAlive(kept));
    EXPECT_EQ(g().Table(dropped), nullptr);
}

// In each row the root is the only way to the fresh table, so its survival proves that marking
// follows that one kind of link.
TEST_F(LuaCollectorTest, MarkingReachesEverythingAValueLeadsTo) {
    // Each row: how a fresh table is hung below a rooted table; the fresh table must survive.
    struct Case {
        // The text of the row is printed on failure, since the loop would otherwise not show which
        // link was missed.
        const char* how;
        void (*hang)(LuaGlobalState&, LuaTable& root, LuaValue fresh);
    } cases[] = {
        {"array element", [](LuaGlobalState&, LuaTable& r, LuaValue v) { r.SetInt(1, v); }},
        {"hash value", [](LuaGlobalState& g, LuaTable& r,
                          LuaValue v) { r.Set(LuaValue::String(g.NewStringFromText("k")), v); }},
        {"hash key", [](LuaGlobalState&, LuaTable& r, LuaValue v) { r.Set(v, LuaValue::Boolean(true)); }},
        {"cursor", [](LuaGlobalState&, LuaTable& r, LuaValue v) { r.cursor = v; }},
        {"fallback", [](LuaGlobalState& g, LuaTable& r, LuaValue v) { r.fallback = g.Table(v.payload); }},
        {"fallback of fallback",
         [](LuaGlobalState& g, LuaTable& r, LuaValue v) {
             // The middle table is itself reachable only as a fallback, so marking has to follow
             // the chain and not stop after one step.
             LuaTable& middle = g.NewTable();
             middle.fallback = g.Table(v.payload);
             r.fallback = &middle;
         }},
        {"keep cell of a closure",
         [](LuaGlobalState& g, LuaTable& r, LuaValue v) {
             LuaProto& proto = g.NewProto();
             // The keep name is added before the closure is made, because the closure gets its
             // cells from what the prototype lists at that moment. Without it there would be no
             // cell 0 to fill.
             proto.keepNames.push_back(g.NewStringFromText("kept"));
             LuaClosure& closure = g.NewClosure(proto);
             LuaUpValue& cell = g.NewKeepCell();
             cell.value = v;
             closure.KeepCells()[0] = &cell;
             r.SetInt(1, LuaValue::Function(closure.index));
         }},
        {"constant of a nested prototype",
         [](LuaGlobalState& g, LuaTable& r, LuaValue v) {
             // The way to the value has four steps: closure, outer prototype, inner prototype,
             // constant.
             LuaProto& outer = g.NewProto();
             LuaProto& inner = g.NewProto();
             outer.protos.push_back(&inner);
             inner.constants.push_back(v); // only for the test: constants are never tables
             r.SetInt(1, LuaValue::Function(g.NewClosure(outer).index));
         }},
    };
    for (const Case& c : cases) {
        // A new state for each row keeps the leftovers of one row out of the table count of the
        // next.
        test::OpenedState fresh;
        LuaGlobalState& g = fresh.global();
        const uint32_t tablesAtStart = g.TableCount(); // the globals and library tables
        LuaTable& root = g.NewTable();
        // This stack slot is the root of the whole row. Clearing it later cuts off everything hung
        // below it.
        fresh.state.Push(LuaValue::Table(root.index));
        LuaValue hung = LuaValue::Table(g.NewTable().index);
        c.hang(g, root, hung);
        g.Collect();
        EXPECT_NE(g.Table(hung.payload), nullptr) << c.how;
        EXPECT_EQ(g.Table(hung.payload)->mark, 0u) << c.how; // marks are cleared by the sweep
        fresh.state.SetTopIndex(0);
        g.Collect();
        EXPECT_EQ(g.Table(hung.payload), nullptr) << c.how;
        // The count was taken before the root was made, so the root, the fresh table and the
        // middle one of the fallback row must all be gone.
        EXPECT_EQ(g.TableCount(), tablesAtStart) << c.how;
    }
}

TEST_F(LuaCollectorTest, GlobalsOpenUpvaluesAndOtherThreadsAreRoots) {
    LuaValue viaGlobal = MakeTable();
    test::SetGlobal(L(), "kept", viaGlobal);
    LuaValue viaUpvalue = MakeTable();
    L().Push(LuaValue::Nil());
    // The cell is tied to the first stack slot and linked in by hand, as an open upvalue of a
    // running function would be. Writing through it stores the table in that slot.
    LuaUpValue& cell = g().NewUpValue(L().stack);
    L().openUpValues = &cell;
    *cell.v = viaUpvalue;
    L().SetTopIndex(0); // the slot is above the top now, but the open cell still points at it
    // The new thread has a stack of its own, and the table pushed there is referred to from
    // nowhere else.
    auto thread = LuaState::NewThread(L());
    LuaValue viaThread = MakeTable();
    thread->Push(viaThread);
    g().Collect();
    EXPECT_NE(g().Table(viaGlobal.payload), nullptr);
    EXPECT_NE(g().Table(viaUpvalue.payload), nullptr);
    EXPECT_NE(g().Table(viaThread.payload), nullptr);
    thread.reset();
    // With the list emptied nothing reaches the cell, so the value left in the slot above the top
    // no longer counts as used.
    L().openUpValues = nullptr;
    g().Collect();
    EXPECT_EQ(g().Table(viaThread.payload), nullptr);
    EXPECT_EQ(g().Table(viaUpvalue.payload), nullptr);
}

TEST_F(LuaCollectorTest, TablesMadeAfterACollectionStartEmpty) {
    // Freed tables are reused: whatever a new table is made from, nothing of the old one shows.
    for (int round = 0; round < 3; ++round) {
        // Each table is given array items, a hash entry, both flags, a cursor and a fallback, so
        // anything not reset would show. The array grows with the rounds: 3, 11, then 19 items.
        for (int i = 0; i < 50; ++i) {
            LuaTable& t = g().NewTable();
            for (int n = 1; n <= 8 * round + 3; ++n)
                t.SetInt(n, LuaValue::Number(static_cast<float>(n)));
            t.Set(LuaValue::Number(0.5f), LuaValue::Boolean(true));
            t.readOnly = t.strict = 1;
            t.cursor = LuaValue::Number(1);
            t.fallback = &t;
        }
        g().Collect();
        // 60 tables are made after 50 were filled, so at least ten of them cannot be this round's
        // filled tables. Both kinds must look the same.
        for (int i = 0; i < 60; ++i) {
            LuaTable& fresh = g().NewTable();
            EXPECT_EQ(fresh.ArraySize(), 0u);
            EXPECT_EQ(fresh.hash.Size(), 0u);
            EXPECT_EQ(fresh.hash.NodeEnd(), 0u);
            // None of the three can be negative, so a sum of 0 means that each is 0.
            EXPECT_EQ(fresh.readOnly + fresh.strict + fresh.mark, 0u);
            EXPECT_TRUE(fresh.cursor.IsNil());
            EXPECT_EQ(fresh.fallback, nullptr);
            EXPECT_TRUE(fresh.Lookup(LuaValue::Number(0.5f)).IsNil());
            fresh.Set(LuaValue::Number(0.25f), LuaValue::Number(2)); // the kept storage still works
            EXPECT_EQ(fresh.Lookup(LuaValue::Number(0.25f)).AsNumber(), 2.0f);
        }
        g().Collect();
    }
}

// The two tables point at each other through items and fallbacks, and a is also its own key and
// value. Marking must end although each link leads back to a marked table, and a cycle without a
// root must not keep itself alive.
TEST_F(LuaCollectorTest, UnreachableCyclesAreFreed) {
    LuaTable& a = g().NewTable();
    LuaTable& b = g().NewTable();
    a.SetInt(1, LuaValue::Table(b.index));
    b.SetInt(1, LuaValue::Table(a.index));
    a.Set(LuaValue::Table(a.index), LuaValue::Table(a.index));
    a.fallback = &b;
    b.fallback = &a;
    uint32_t tables = g().TableCount();
    L().Push(LuaValue::Table(a.index));
    g().Collect();
    // Only a is on the stack. The unchanged count shows that b was kept through it.
    EXPECT_EQ(g().TableCount(), tables);
    L().SetTopIndex(0);
    g().Collect();
    EXPECT_EQ(g().TableCount(), tables - 2);
}

TEST_F(LuaCollectorTest, ReservedWordsAreNeverFreedAndOtherStringsAre) {
    g().Collect();
    // The number after a collection is the base: the test's own string must leave it again and the
    // reserved words must not lower it.
    const uint32_t stringsAtStart = g().StringCount();
    uint32_t unused = g().NewStringFromText("nobody holds me");
    g().Collect();
    EXPECT_EQ(g().String(unused), nullptr);
    // Reserved words are numbered from 1, and each string carries its own number.
    for (uint32_t n = 1; n <= LuaReservedWordCount; ++n) {
        ASSERT_NE(g().String(g().ReservedWord(n)), nullptr);
        EXPECT_EQ(g().String(g().ReservedWord(n))->reserved, n);
    }
    EXPECT_EQ(g().StringCount(), stringsAtStart);
    // Interning after the sweep still finds the reserved words and makes new strings anew.
    EXPECT_EQ(g().NewStringFromText("while"), g().ReservedWord(23));
    EXPECT_NE(g().String(g().NewStringFromText("nobody holds me")), nullptr);
}

// Each step adds to a running sum: a string of 5 costs 33, a table brings it to 101, a prototype
// to 249, a closure to 269 and a keep cell to 289. A change in one size shows at its own step.
TEST_F(LuaCollectorTest, TheEstimateCountsTheDocumentedBytes) {
    uint32_t start = g().AllocatedBytes();
    uint32_t s = g().NewStringFromText("12345");
    EXPECT_EQ(g().AllocatedBytes(), start + 5 + 28);
    g().NewTable();
    EXPECT_EQ(g().AllocatedBytes(), start + 33 + 68);
    LuaProto& proto = g().NewProto();
    EXPECT_EQ(g().AllocatedBytes(), start + 101 + 148);
    // Both fields are set before the closure is made, since the 20 bytes it adds are for two
    // upvalues and one keep cell.
    proto.upvalueCount = 2;
    proto.keepNames = {s};
    g().NewClosure(proto);
    EXPECT_EQ(g().AllocatedBytes(), start + 249 + 8 + 12);
    g().NewKeepCell();
    EXPECT_EQ(g().AllocatedBytes(), start + 269 + 20);
    g().Collect();
    // Nothing was rooted, so one collection gives back exactly what was added.
    EXPECT_EQ(g().AllocatedBytes(), start);
}

// The checks on storage are lower bounds, because a table may reserve more room than it has items.
TEST_F(LuaCollectorTest, TheEstimateCountsTheStorageOfTables) {
    // Array and hash storage pace the collector too: a script that fills big tables and drops them
    // must reach the threshold.
    uint32_t start = g().AllocatedBytes();
    LuaTable& table = g().NewTable();
    uint32_t empty = g().AllocatedBytes();
    EXPECT_EQ(empty, start + 68);
    for (int32_t i = 1; i <= 1000; ++i)
        table.SetInt(i, LuaValue::Number(1));
    uint32_t withArray = g().AllocatedBytes();
    EXPECT_GE(withArray, empty + 1000 * sizeof(LuaValue));
    // The keys 0.5, 1.5 and so on are not whole numbers, so they go to the hash and leave the
    // array as it was.
    for (int i = 0; i < 100; ++i)
        table.Set(LuaValue::Number(i + 0.5f), LuaValue::Number(1));
    EXPECT_GE(g().AllocatedBytes(), withArray + 100 * sizeof(LuaTableHash::Node));
    g().Collect(); // nothing holds the table: its storage leaves the estimate with it
    EXPECT_EQ(g().AllocatedBytes(), start);
}

// The new threshold is the larger of the old one and twice the estimate. A fresh state starts at
// 65536, so 20000, whose double is only 40000, leaves it there, while 65536 doubles it to 131072.
TEST_F(LuaCollectorTest, ThresholdFollowsTheEstimateAndNeverFalls) {
    struct Case {
        uint32_t estimate;
        uint32_t threshold;
    } cases[] = {{5000000, 10000000}, {1000000, 2000000}, {20000, 65536}, {32768, 65536}, {65536, 131072}};
    for (const Case& c : cases) {
        test::OpenedState fresh;
        LuaGlobalState& gs = fresh.global();
        // A rooted string whose size brings the estimate to exactly the row's value.
        uint32_t length = c.estimate - gs.AllocatedBytes() - 28;
        // The length is the row's estimate less what the state already uses and the 28 bytes each
        // string adds. It is unsigned, so a fresh state must use less than 19972 bytes or the row
        // of 20000 would wrap round.
        std::string text(length, 'x');
        fresh.state.PushStdString(text);
        ASSERT_EQ(gs.AllocatedBytes(), c.estimate);
        gs.CheckCollector();
        // The string is on the stack and nothing else was dropped, so a collection here frees
        // nothing and the threshold comes from the row's own number.
        EXPECT_EQ(gs.AllocatedBytes(), c.estimate);
        EXPECT_EQ(gs.CollectThreshold(), c.threshold) << c.estimate;
    }
}

TEST_F(LuaCollectorTest, ACheckCollectsOnlyAtTheThreshold) {
    // Pushing a table and clearing the stack leaves one piece of garbage whose disappearance shows
    // whether a collection ran.
    L().PushNewTable();
    L().SetTopIndex(0);
    uint32_t tables = g().TableCount();
    g().CheckCollector();
    EXPECT_EQ(g().TableCount(), tables); // below the threshold: nothing happens
    g().SetCollectThreshold(1);
    g().CheckCollector();
    EXPECT_EQ(g().TableCount(), tables - 1);
    // Setting the threshold to 1 also removed the old value as a lower limit, so the new one is
    // exactly twice the bytes left after the collection.
    EXPECT_EQ(g().CollectThreshold(), 2 * g().AllocatedBytes());
}

} // namespace

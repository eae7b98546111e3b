// Calls that end in something other than a script error: exceptions of the engine's own types
// pass on and allocation failures become script errors, and either way the state is left whole.
#include "failing_allocations.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

int ThrowForeign(LuaState*) {
    throw std::runtime_error("engine failure");
}

// Runs the function on top through a nested protected call, as engine callbacks do.
int CallOnTopProtected(LuaState* L) {
    L->PushValue(1);
    L->PushNumber(static_cast<float>(L->CallFunction(0)));
    return 1;
}

class UnwindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        L().RegisterGlobalFunction("throwForeign", ThrowForeign);
        L().RegisterGlobalFunction("callProtected", CallOnTopProtected);
    }
    LuaState& L() { return s.state; }
    // Compiles `source` and leaves its main function on top.
    void Load(LuaState& state, const char* source) {
        ASSERT_EQ(state.LoadBuffer(source, std::strlen(source), "unwind.fus"), 0) << source;
    }
    // The state is back at its base record with `values` values on the stack.
    void ExpectWhole(LuaState& state, int values) {
        EXPECT_EQ(state.callDepth, 0);
        EXPECT_EQ(state.ci, state.callInfos);
        EXPECT_EQ(state.base, state.stack);
        EXPECT_EQ(state.nestedCCalls, 0);
        EXPECT_EQ(state.FrameCount(), values);
    }
    test::OpenedState s;
};

TEST_F(UnwindingTest, AForeignExceptionPassesOnAndLeavesNoCallRecords) {
    L().PushNumber(1); // below the call: untouched
    Load(L(), "local function a() throwForeign() end\nlocal function b() a() end\nb()");
    // Left behind, each failure's four records would soon end every call with "stack overflow".
    for (int attempt = 0; attempt < 2000; ++attempt) {
        L().PushValue(2);
        ASSERT_THROW(L().CallFunction(0), std::runtime_error);
        ASSERT_EQ(L().callDepth, 0) << attempt;
    }
    ExpectWhole(L(), 2);
    // Later errors describe only their own frames.
    L().SetTopIndex(0);
    EXPECT_EQ(L().DoString("throw_error(\"later\")", "later.fus"), 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "later in C Function\r\n\tin global function throw_error a c "
                                            "function \r\n\tcalled on line 1 by main body of script "
                                            "\"later.fus\"\r\n");
}

TEST_F(UnwindingTest, EveryProtectedCallOnTheWayOutUnwindsItsOwnRecords) {
    Load(L(), "local function inner() throwForeign() end\nlocal function outer() callProtected(inner) end\n"
              "outer()");
    ASSERT_THROW(L().CallFunction(0), std::runtime_error);
    ExpectWhole(L(), 0);
    EXPECT_TRUE(test::CapturedErrors::texts().empty());
}

TEST_F(UnwindingTest, AForeignExceptionInsideACoroutineLeavesItDead) {
    std::unique_ptr<LuaState> thread = LuaState::NewThread(L());
    Load(*thread, "local function a() throwForeign() end\na()");
    ASSERT_THROW(thread->Resume(0), std::runtime_error);
    ExpectWhole(*thread, 0);
    Load(*thread, "return 5");
    EXPECT_EQ(thread->Resume(0), 0);
    EXPECT_EQ(thread->ToNumber(-1), 5.0f);
}

// Fills a table of 200,000 keys that are not whole numbers: growing its hash part past 1 MiB fails.
constexpr const char* fillingSource = "local function fill(t, n) for i = 1, n do t[i + 0.5] = i end end\n"
                                      "local t = {}\n"
                                      "fill(t, 200000)\n"
                                      "return table.count(t)";
constexpr const char* fillingFailure =
    "not enough memory on line 1 in unwind.fus\r\n\t in main body of script \"unwind.fus\"\r\n";

TEST_F(UnwindingTest, AnAllocationFailureIsAScriptErrorOfTheFailedCall) {
    L().PushNumber(1);
    Load(L(), fillingSource);
    {
        test::FailingAllocations refuse(1 << 20);
        L().PushValue(2);
        EXPECT_EQ(L().CallFunctionNamed(nullptr, 0, 1), 1);
        EXPECT_EQ(refuse.Refused(), 1u);
    }
    EXPECT_EQ(test::CapturedErrors::Last(), fillingFailure);
    ExpectWhole(L(), 2);

    // The same failure inside a coroutine ends the resume.
    std::unique_ptr<LuaState> thread = LuaState::NewThread(L());
    Load(*thread, fillingSource);
    test::CapturedErrors::texts().clear();
    {
        test::FailingAllocations refuse(1 << 20);
        EXPECT_EQ(thread->Resume(0), 1);
        EXPECT_EQ(refuse.Refused(), 1u);
    }
    EXPECT_EQ(test::CapturedErrors::Last(), fillingFailure);
    ExpectWhole(*thread, 0);

    // With memory back the same call succeeds.
    L().PushValue(2);
    ASSERT_EQ(L().CallFunctionNamed(nullptr, 0, 1), 0);
    EXPECT_EQ(L().ToNumber(-1), 200000.0f);
}

TEST_F(UnwindingTest, AnAllocationFailureWhileEnteringACallLeavesNoHalfMadeRecord) {
    // A vararg function makes its arg table while its record is entered but not yet filled. Tables
    // come from pools that ask for memory only now and then, so the call is repeated (its arg
    // tables left for the collector) until the first request on the way is refused.
    test::ProtoBuilder builder(L());
    builder.Parameters(0, true).MaxStack(2).Op(test::ABC(OP_RETURN, 0, 1, 0));
    L().PushNumber(1);
    L().Push(builder.NewClosure());
    int status = 0;
    size_t refused = 0;
    for (int call = 0; call < 100000 && refused == 0; ++call) {
        L().PushValue(2);
        L().PushNumber(2);
        test::FailingAllocations refuse(0, 1);
        status = L().CallFunction(1);
        refused = refuse.Refused();
    }
    EXPECT_EQ(refused, 1u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "not enough memory in C Function\r\n");
    ExpectWhole(L(), 2);
}

TEST_F(UnwindingTest, AStateRunOutOfMemoryStillClosesWithoutAllocating) {
    auto state = std::make_unique<LuaState>();
    state->Open();
    Load(*state, "local t = {}\nfor i = 1, 100 do t[i] = \"item \" .. i end\nreturn t");
    ASSERT_EQ(state->CallFunctionNamed(nullptr, 0, 1), 0);
    CLuaObjectRef kept = state->MakeRef(-1);
    std::unique_ptr<LuaState> thread = LuaState::NewThread(*state);
    Load(*state, "local t = {}\nfor i = 1, 1000 do t[i] = {i} end");
    int status;
    int32_t depth;
    size_t refused;
    {
        test::FailingAllocations refuse;
        // Even the report cannot be made: the call still fails as a script error.
        status = state->CallFunction(0);
        depth = state->callDepth;
        state->Close();
        thread.reset();
        state.reset();
        refused = refuse.Refused();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(depth, 0);
    EXPECT_GT(refused, 0u);
    EXPECT_TRUE(kept.IsEmpty());
}

TEST_F(UnwindingTest, ACollectionThatRunsOutOfMemoryLeavesNoMarkBehind) {
    LuaGlobalState& g = s.global();
    LuaTable& outer = g.NewTable();
    LuaTable& inner = g.NewTable();
    outer.Set(LuaValue::String(g.NewStringFromText("inner")), LuaValue::Table(inner.index));
    test::SetGlobal(L(), "outer", LuaValue::Table(outer.index));
    const uint32_t innerIndex = inner.index;
    {
        test::FailingAllocations refuse;
        EXPECT_THROW(g.Collect(), std::bad_alloc);
    }
    // Had the globals table kept its mark, this collection would not scan it and would free all
    // it leads to.
    g.Collect();
    ASSERT_NE(g.Table(innerIndex), nullptr);
    EXPECT_EQ(g.Table(innerIndex)->mark, 0u);
    EXPECT_EQ(L().DoString("return math.floor(2.5)", "after.fus"), 0);
}

} // namespace

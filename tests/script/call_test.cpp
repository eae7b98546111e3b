// Calls: results, protected calls and their errors, varargs, nesting limits and the time limit.
#include "script_test_support.h"

#include "script/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::ABC;
using test::ABx;

// Pushes 1, 2 and 3 and returns 3, the number of values on top of the stack that are its results.
// A caller that wants another count makes the call drop values or add nils.
int ReturnThree(LuaState* L) {
    L->PushNumber(1);
    L->PushNumber(2);
    L->PushNumber(3);
    return 3;
}

// RaiseError leaves by an exception, so control does not get past it and no result count is
// returned.
int RaiseBoom(LuaState* L) {
    L->RaiseError("boom");
}

// rfind with position 0 can match only at the very start, so a long traceback is not searched
// through. An empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Google Test builds a new fixture for each test, so stack, globals and limits changed in one test
// do not carry over to the next.
class LuaCallTest : public ::testing::Test {
protected:
    LuaState& L() { return s.state; }
    test::OpenedState s;
};

// A wanted count of -1 keeps whatever the function returned, here 3. Any other count is met
// exactly: 0 drops all three values, 1 keeps the first, and 5 adds two nils behind them.
TEST_F(LuaCallTest, ResultsAreAdjustedToTheWantedCount) {
    struct Case {
        int wanted;
        int count;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {-1, 3}, {5000, 5000}};
    for (const Case& c : cases) {
        L().SetTopIndex(0);
        L().PushNumber(99); // below the function: untouched
        L().PushCFunction(ReturnThree);
        ASSERT_EQ(L().CallFunctionNamed("three", 0, c.wanted), 0);
        // The results take the place of the function, so the frame holds the 99 plus the results.
        // The row of 5000 leaves 5001 values, 4997 of them nil.
        EXPECT_EQ(L().FrameCount(), 1 + c.count) << c.wanted;
        EXPECT_EQ(L().ToNumber(1), 99.0f);
        // Index 1 is the 99, so result i sits at index 2 + i.
        for (int i = 0; i < c.count; ++i) {
            if (i < 3)
                EXPECT_EQ(L().ToNumber(2 + i), static_cast<float>(i + 1));
            else
                EXPECT_TRUE(L().IsNil(2 + i));
        }
    }
}

// Leaves 3000 numbers on its stack but returns 1, so only the topmost, 2999, is a result and the
// rest vanish with the frame.
int GrowAndReturnOne(LuaState* L) {
    L->CheckStack(5000); // moves the whole stack: the caller's result slot must follow
    for (int i = 0; i < 3000; ++i)
        L->PushNumber(static_cast<float>(i));
    return 1;
}

// The caller has 30 numbers and the function in slot 31. The one result replaces the function,
// which gives 31 values again, and the 30 below must have moved along with the stack.
TEST_F(LuaCallTest, GrowingTheStackInsideACallKeepsTheCallersSlots) {
    for (int i = 0; i < 30; ++i)
        L().PushNumber(static_cast<float>(i));
    L().PushCFunction(GrowAndReturnOne);
    ASSERT_EQ(L().CallFunctionNamed("grow", 0, 1), 0);
    ASSERT_EQ(L().FrameCount(), 31);
    EXPECT_EQ(L().ToNumber(-1), 2999.0f);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(L().ToNumber(i + 1), static_cast<float>(i));
    // The stack keeps its larger size after the call that asked for it has returned.
    EXPECT_GE(L().stackSize, 5000u);
}

TEST_F(LuaCallTest, AStackGuardRestoresTheTop) {
    L().PushNumber(1);
    {
        // The inner block matters: the guard acts in its destructor, so the 100 extra numbers are
        // gone only once the block has ended.
        LuaStackGuard guard(L());
        for (int i = 0; i < 100; ++i)
            L().PushNumber(2);
    }
    EXPECT_EQ(L().FrameCount(), 1);
}

// A refused call returns 1 and takes nothing off the stack. That is why the second call can use
// the same number and argument again, this time with a name that ends up in the message.
TEST_F(LuaCallTest, ProtectedCallsRefuseNonFunctionsWithoutTraceback) {
    L().PushNumber(5);
    L().PushString("argument");
    EXPECT_EQ(L().CallFunction(1), 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "CallFunction was used on non-function type");
    EXPECT_EQ(L().FrameCount(), 2); // the number and its argument stay
    EXPECT_EQ(L().CallFunctionNamed("OnTick", 1, 0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "CallFunction was used on non-function type with name OnTick");
    L().SetTopIndex(0);
    // The unprotected call throws instead of returning 1, and its message carries a location,
    // which the two protected refusals do not have.
    EXPECT_THROW(L().Call(), LuaException);
    EXPECT_EQ(test::CapturedErrors::Last(), "CallFunction was used on non-function type in C Function\r\n");
}

// The stack holds 1, the function and its argument 2. After the failure the function and argument
// are gone, no result is added, and only the 1 below them is left.
TEST_F(LuaCallTest, AFailedProtectedCallReportsOnceAndCleansTheStack) {
    L().PushNumber(1);
    L().PushCFunction(RaiseBoom);
    L().PushNumber(2);
    EXPECT_EQ(L().CallFunction(1), 1);
    ASSERT_EQ(test::CapturedErrors::texts().size(), 1u);
    EXPECT_EQ(test::CapturedErrors::Last(),
              "boom in C Function\r\n\tin unknown function Unknown a c function \r\n");
    EXPECT_EQ(L().FrameCount(), 1);
    // The throw skips the normal return of the call, so the protected call itself has to put the
    // depth, the current record and the base back to the outermost level. The next call on this
    // state starts from them.
    EXPECT_EQ(L().callDepth, 0);
    EXPECT_EQ(L().ci, L().callInfos);
    EXPECT_EQ(L().base, L().stack);
    L().PushCFunction(RaiseBoom);
    // The name given here replaces "unknown function Unknown" in the traceback, which tells the
    // host which of its callbacks failed.
    EXPECT_EQ(L().CallFunctionNamed("OnTick", 0, 0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(),
              "boom in C Function\r\n\tin handleized function OnTick a c function \r\n");
}

// Only script errors become a return value of 1. A C++ exception of another type travels through
// the protected call to the host with its type intact.
TEST_F(LuaCallTest, ExceptionsOtherThanScriptErrorsPassThrough) {
    L().PushCFunction([](LuaState*) -> int { throw std::runtime_error("engine"); });
    EXPECT_THROW(L().CallFunction(0), std::runtime_error);
}

// Arguments beyond the fixed one go into the table arg, so its count is the number passed less
// one, but not below 0.
TEST_F(LuaCallTest, VarargsGatherTheExtraArgumentsIntoArg) {
    struct Case {
        int passed;
        float count;
    } cases[] = {{3, 2}, {1, 0}, {0, 0}, {5, 4}};
    for (const Case& c : cases) {
        L().SetTopIndex(0);
        test::ProtoBuilder builder(L());
        // Register 0 is the fixed parameter and register 1 is arg. The 3 in RETURN stands for two
        // values, starting at register 0.
        builder.Parameters(1, true).MaxStack(3).Op(ABC(OP_RETURN, 0, 3, 0)); // return fixed, arg
        L().Push(builder.NewClosure());
        for (int i = 0; i < c.passed; ++i)
            L().PushNumber(static_cast<float>(10 * (i + 1)));
        ASSERT_EQ(L().CallFunctionNamed("f", c.passed, 2), 0);
        ASSERT_EQ(L().FrameCount(), 2);
        // A call without arguments still fills the fixed parameter, with nil, and still makes an
        // arg table with a count of 0.
        if (c.passed >= 1)
            EXPECT_EQ(L().ToNumber(1), 10.0f);
        else
            EXPECT_TRUE(L().IsNil(1));
        LuaTable* arg = L().ToTable(2);
        ASSERT_NE(arg, nullptr);
        EXPECT_EQ(arg->Get(LuaValue::String(s.global().NewStringFromText("count"))).AsNumber(), c.count);
        // Entry i of arg is argument i + 1. With 5 passed, arg[1] is 20 and arg[4] is 50.
        for (int i = 1; i <= static_cast<int>(c.count); ++i)
            EXPECT_EQ(arg->GetInt(i).AsNumber(), static_cast<float>(10 * (i + 1)));
    }
}

// f: return f() -- endless recursion through the global f.
LuaValue RecursiveFunction(LuaState& L) {
    test::ProtoBuilder builder(L, "recurse.fus", 1);
    uint32_t f = builder.K("f");
    builder.Op(ABx(OP_GETGLOBAL, 0, f), 2).Op(ABC(OP_CALL, 0, 1, 2), 2).Op(ABC(OP_RETURN, 0, 2, 0), 3);
    LuaValue closure = builder.NewClosure();
    // The body looks f up by name at run time, so the global can be set after the closure is made.
    // The traceback also takes the name f from it.
    test::SetGlobal(L, "f", closure);
    return closure;
}

TEST_F(LuaCallTest, RunawayRecursionStopsAtTheRecordLimit) {
    LuaValue f = RecursiveFunction(L());
    // The second attempt shows that the first overflow left the state usable and that the same
    // depth is reached again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        L().Push(f);
        EXPECT_EQ(L().CallFunction(0), 1);
        std::string text = test::CapturedErrors::Last();
        EXPECT_TRUE(StartsWith(text,
                               "stack overflow on line 2 in recurse.fus\r\n\t in global function f defined "
                               "on line 1 in script \"recurse.fus\"\r\n\tcalled on line 2 by global"))
            << text.substr(0, 200);
        // Ten frames at each end (the location's own frame first); the thousands between are one line.
        std::string nine;
        // Nine lines join the location's own frame at the near end and the outermost call at the
        // far end, ten frames each. With the 4074 left out that makes 4094 frames.
        for (int n = 0; n < 9; ++n)
            nine += "\r\n\tcalled on line 2 by global function f defined on line 1 in script \"recurse.fus\"";
        EXPECT_EQ(text,
                  "stack overflow on line 2 in recurse.fus\r\n\t in global function f defined on line 1 in "
                  "script \"recurse.fus\"" +
                      nine + "\r\n\t... 4074 calls left out ..." + nine +
                      "\r\n\tcalled on line 2 by unknown function Unknown defined on line 1 in script "
                      "\"recurse.fus\"\r\n");
        EXPECT_EQ(L().callDepth, 0);
        EXPECT_EQ(L().FrameCount(), 0);
        // The record array has grown to the limit and no further, also after the second overflow.
        EXPECT_EQ(L().callInfoSize, LuaMaxCallInfos);
    }
}

TEST_F(LuaCallTest, TooManyCallsWhenTheRecordArrayIsAlreadyPastTheLimit) {
    // Growing the array by hand until it is larger than the limit leads to a different refusal
    // from the one in ordinary recursion, with its own text.
    while (L().callInfoSize <= LuaMaxCallInfos)
        L().GrowCallInfo();
    // Records entered here are marked as C frames so that the traceback can describe them.
    EXPECT_THROW(
        {
            while (true) {
                L().NextCallInfo();
                L().ci->state = LuaCallIsC;
            }
        },
        LuaException);
    EXPECT_TRUE(StartsWith(test::CapturedErrors::Last(), "too many calls ")) << test::CapturedErrors::Last();
    // Depth counts from 0 at the first record, so the last usable depth is one less than the array
    // size.
    EXPECT_EQ(L().callDepth, static_cast<int32_t>(L().callInfoSize) - 1);
    // These records were entered without a call, so no call unwinds them. The test goes back to
    // the first record itself.
    L().ci = L().callInfos;
    L().callDepth = 0;
}

// Shared by the test and NestOnce, because a C function gets only the state as its argument. The
// test sets it before each row.
int nestingLeft = 0;
// c: calls the global script g from C, which calls c again, until nestingLeft runs out.
int NestOnce(LuaState* L) {
    // The value is tested before it is lowered, so c runs once more than the number set: 199 gives
    // 200 runs, the last of which returns at once.
    if (nestingLeft-- <= 0) return 0;
    L->GetGlobal("g");
    // The function to call is the g just pushed, with nothing above it, so it gets no arguments.
    // No results are wanted.
    L->CallValue(nullptr, L->top - 1, 0);
    return 0;
}

TEST_F(LuaCallTest, NestedCCallsStopAtTwoHundred) {
    test::ProtoBuilder builder(L(), "nest.fus", 4);
    builder.Op(ABx(OP_GETGLOBAL, 0, builder.K("c")), 5)
        .Op(ABC(OP_CALL, 0, 1, 1), 5)
        .Op(ABC(OP_RETURN, 0, 1, 0), 6);
    test::SetGlobal(L(), "g", builder.NewClosure());
    // The script g finds c through the globals when it runs, so registering c after g is built is
    // early enough.
    L().RegisterGlobalFunction("c", NestOnce);
    // The outer CallFunction counts as one level. 199 further calls from C make 200, which is
    // allowed, and 200 further calls make 201, which is refused.
    struct Case {
        int nesting;
        bool fails;
    } cases[] = {{199, false}, {200, true}, {1000, true}};
    for (const Case& c : cases) {
        test::CapturedErrors::texts().clear();
        nestingLeft = c.nesting;
        L().GetGlobal("c");
        EXPECT_EQ(L().CallFunction(0), c.fails ? 1 : 0) << c.nesting;
        if (c.fails) {
            std::string text = test::CapturedErrors::Last();
            EXPECT_TRUE(StartsWith(text,
                                   "C stack overflow in C Function\r\n\tin global function c a c function "
                                   "\r\n\tcalled on line 5 by unknown function Unknown defined on line 4"))
                << text.substr(0, 200);
        } else {
            EXPECT_TRUE(test::CapturedErrors::texts().empty());
        }
        // The counter must be back at 0 after a failure too, or the next row would reach the limit
        // early.
        EXPECT_EQ(L().nestedCCalls, 0);
        EXPECT_EQ(L().callDepth, 0);
        EXPECT_EQ(L().FrameCount(), 0);
    }
}

uint32_t fakeNow = 0;
// Each read moves the time on by 10, so elapsed time depends only on how often the machine reads
// the clock and not on the speed of the computer.
uint32_t AdvancingClock() {
    return fakeNow += 10;
}

TEST_F(LuaCallTest, TheTimeLimitStopsAnEndlessLoop) {
    test::ProtoBuilder builder(L());
    // A jump counts from the instruction after it, so -1 leads back to the jump itself.
    builder.Op(ABC(OP_LOADNIL, 0, 0, 0), 7).Op(LuaCreateAsBx(OP_JMP, 0, -1), 8);
    // The clock is a global shared by all states, so it is put back right after the call, before
    // the results are checked.
    LuaClockFunction savedClock = LuaMillisecondClock;
    LuaMillisecondClock = AdvancingClock;
    L().executionTimeLimit = 100;
    L().Push(builder.NewClosure());
    EXPECT_EQ(L().CallFunction(0), 1);
    LuaMillisecondClock = savedClock;
    // The check runs on the fetched instruction: the endless jump's line is reported.
    EXPECT_EQ(test::CapturedErrors::Last(), "Run time limit reached on line 8 in test.fus\r\n");
    // Read once at entry, then every 16th instruction: about limit / step checks.
    EXPECT_GE(fakeNow, 100u);
    // The read at entry gives 10, so the limit of 100 is reached at a reading of 110. The bounds
    // leave a step or two of room around that.
    EXPECT_LE(fakeNow, 130u);
}

TEST_F(LuaCallTest, TheCollectorRunsAfterEachCallThatPassesTheThreshold) {
    L().PushNewTable();
    // The index is noted while the table is still on the stack. After the next line nothing refers
    // to the table.
    uint32_t dropped = L().ValueAt(-1).payload;
    L().SetTopIndex(0);
    // A threshold of 1 byte is passed by any state, so the end of the next call has to collect.
    s.global().SetCollectThreshold(1);
    L().PushCFunction(ReturnThree);
    ASSERT_EQ(L().CallFunction(0), 0);
    EXPECT_EQ(s.global().Table(dropped), nullptr);
}

TEST_F(LuaCallTest, StrictTablesRefuseMissingMembersOnlyThroughIndexing) {
    // t = strict table; return t.present, t:missing-lookup (SELF does not check), t.missing
    LuaTable& t = s.global().NewTable();
    // The flag is set before the first store, which shows that Set from C++ may still add a member
    // to a strict table.
    t.strict = 1;
    t.Set(LuaValue::String(s.global().NewStringFromText("present")), LuaValue::Number(1));
    test::SetGlobal(L(), "t", LuaValue::Table(t.index));
    test::ProtoBuilder builder(L());
    uint32_t kt = builder.K("t"), kp = builder.K("present"), km = builder.K("missing");
    builder.MaxStack(4)
        .Op(ABx(OP_GETGLOBAL, 0, kt), 1)
        .Op(ABC(OP_GETTABLE, 1, 0, test::ProtoBuilder::RK(kp)), 1)
        .Op(ABC(OP_SELF, 2, 0, test::ProtoBuilder::RK(km)), 2)
        .Op(ABC(OP_GETTABLE, 0, 0, test::ProtoBuilder::RK(km)), 3)
        .Op(ABC(OP_RETURN, 0, 1, 0), 4);
    L().Push(builder.NewClosure());
    EXPECT_EQ(L().CallFunction(0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(),
              "Attempt to access non-existant member in table with strick members on line 3 in test.fus\r\n");
}

TEST_F(LuaCallTest, ReadOnlyTablesRefuseScriptStoresButNotEngineStores) {
    LuaTable& t = s.global().NewTable();
    t.readOnly = 1;
    test::SetGlobal(L(), "t", LuaValue::Table(t.index));
    test::ProtoBuilder builder(L());
    uint32_t kt = builder.K("t"), ka = builder.K("a"), k1 = builder.K(1.0f);
    builder.MaxStack(2)
        .Op(ABx(OP_GETGLOBAL, 0, kt), 1)
        .Op(ABC(OP_SETTABLE, 0, test::ProtoBuilder::RK(ka), test::ProtoBuilder::RK(k1)), 2)
        .Op(ABC(OP_RETURN, 0, 1, 0), 3);
    LuaValue store = builder.NewClosure();
    L().Push(store);
    EXPECT_EQ(L().CallFunction(0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "Can not index read-only type Table on line 2 in test.fus\r\n");
    // The store is refused before the key is entered, so not even an empty entry for it is left
    // behind.
    EXPECT_EQ(t.hash.Size(), 0u);
    // The same closure now succeeds, so the flag alone caused the refusal and it is looked at on
    // each store.
    t.readOnly = 0;
    L().Push(store);
    EXPECT_EQ(L().CallFunction(0), 0);
    EXPECT_EQ(t.Get(LuaValue::String(s.global().NewStringFromText("a"))).AsNumber(), 1.0f);
}

} // namespace

// Coroutines: yielding from C functions called by scripts, resuming, and every refusal.
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using test::ABC;
using test::ABx;

int YieldLastOfThree(LuaState* L) {
    L->PushNumber(7);
    L->PushNumber(8);
    L->PushNumber(9);
    return L->Yield(3);
}

LuaState* resumedFromInside = nullptr;
int ResumeSelf(LuaState* L) {
    L->PushNumber(resumedFromInside->Resume(0));
    return 1;
}

int YieldFromC(LuaState* L) {
    return L->Yield(0);
}

// Calls the global script "inner" from C: a yield below it must be refused.
int CallInner(LuaState* L) {
    L->GetGlobal("inner");
    L->CallValue(nullptr, L->top - 1, 0);
    return 0;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

class LuaCoroutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.state.RegisterGlobalFunction("yield3", YieldLastOfThree);
        s.state.RegisterGlobalFunction("resumeSelf", ResumeSelf);
        s.state.RegisterGlobalFunction("yieldC", YieldFromC);
        s.state.RegisterGlobalFunction("callInner", CallInner);
        thread = LuaState::NewThread(s.state);
    }
    // A function that calls global `name` with no arguments wanting one result, then returns it.
    LuaValue Calling(const char* name, uint32_t line = 2) {
        test::ProtoBuilder b(s.state, "co.fus", 1);
        b.Op(ABx(OP_GETGLOBAL, 0, b.K(name)), line)
            .Op(ABC(OP_CALL, 0, 1, 2), line)
            .Op(ABC(OP_RETURN, 0, 2, 0), 3);
        return b.NewClosure();
    }
    test::OpenedState s;
    std::unique_ptr<LuaState> thread;
};

TEST_F(LuaCoroutineTest, YieldHandsOverOnlyTheTopmostValueAndResumeContinues) {
    thread->Push(Calling("yield3"));
    ASSERT_EQ(thread->Resume(0), 0);
    EXPECT_EQ(thread->ToNumber(-1), 9.0f);
    EXPECT_EQ(thread->FrameCount(), 1); // the yielding frame holds the one value
    EXPECT_TRUE(thread->ci->state & LuaCallSuspended);
    thread->PushString("sent back");
    ASSERT_EQ(thread->Resume(1), 0);
    // The function returned what yield3 "returned": the value given to Resume.
    EXPECT_EQ(thread->callDepth, 0);
    ASSERT_EQ(thread->FrameCount(), 1);
    EXPECT_STREQ(thread->ToString(1), "sent back");
    EXPECT_TRUE(test::CapturedErrors::texts().empty());
}

TEST_F(LuaCoroutineTest, AFinishedThreadIsDead) {
    thread->Push(Calling("yield3"));
    ASSERT_EQ(thread->Resume(0), 0);
    ASSERT_EQ(thread->Resume(0), 0);
    thread->SetTopIndex(0);
    EXPECT_EQ(thread->Resume(0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "Cannot resume dead coroutine");
    // A value that is not a script function cannot be started either.
    thread->PushNumber(3);
    EXPECT_EQ(thread->Resume(0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "Cannot resume dead coroutine");
    EXPECT_EQ(thread->FrameCount(), 1); // left unchanged
}

TEST_F(LuaCoroutineTest, ARunningThreadCannotBeResumed) {
    resumedFromInside = thread.get();
    thread->Push(Calling("resumeSelf"));
    ASSERT_EQ(thread->Resume(0), 0);
    EXPECT_EQ(test::CapturedErrors::Last(), "Cannot resume non-suspended coroutine");
    EXPECT_EQ(thread->ToNumber(-1), 1.0f); // what the inner Resume returned
}

TEST_F(LuaCoroutineTest, YieldRefusesToCrossACBoundary) {
    test::SetGlobal(s.state, "inner", Calling("yieldC", 7));
    thread->Push(Calling("callInner"));
    EXPECT_EQ(thread->Resume(0), 1);
    std::string text = test::CapturedErrors::Last();
    EXPECT_TRUE(StartsWith(text, "Attempt to yield across metamethod/C-call boundary in C Function\r\n"
                                 "\tin global function yieldC a c function \r\n\tcalled on line 7 by"))
        << text;
    // The failed thread is left dead at its base record, and can start something new.
    EXPECT_EQ(thread->callDepth, 0);
    EXPECT_EQ(thread->nestedCCalls, 0);
    EXPECT_EQ(thread->FrameCount(), 0);
    thread->Push(Calling("yield3"));
    EXPECT_EQ(thread->Resume(0), 0);
    EXPECT_EQ(thread->ToNumber(-1), 9.0f);
}

TEST_F(LuaCoroutineTest, AYieldInsideAForInGeneratorIsRefusedNotLost) {
    const char* sources[] = {
        // The generator is the yielding C function itself.
        "local n = 0\nfor v in yieldC do n = n + 1 end\nreturn n",
        // A script generator that yields through a C function.
        "local function gen() return yieldC() end\nlocal n = 0\nfor v in gen do n = n + 1 end\nreturn n",
    };
    for (const char* source : sources) {
        test::CapturedErrors::texts().clear();
        thread->SetTopIndex(0);
        ASSERT_EQ(thread->LoadBuffer(source, std::strlen(source), "gen.fus"), 0);
        EXPECT_EQ(thread->Resume(0), 1) << source;
        ASSERT_EQ(test::CapturedErrors::texts().size(), 1u) << source;
        EXPECT_TRUE(StartsWith(test::CapturedErrors::Last(),
                               "Attempt to yield across metamethod/C-call boundary in C Function\r\n"))
            << test::CapturedErrors::Last();
        EXPECT_EQ(thread->callDepth, 0);
        EXPECT_EQ(thread->nestedCCalls, 0);
        EXPECT_EQ(thread->FrameCount(), 0);
    }
    // Outside any coroutine the same loop fails the same way.
    const char* source = sources[0];
    ASSERT_EQ(s.state.LoadBuffer(source, std::strlen(source), "gen.fus"), 0);
    EXPECT_EQ(s.state.CallFunction(0), 1);
    EXPECT_TRUE(
        StartsWith(test::CapturedErrors::Last(), "Attempt to yield across metamethod/C-call boundary"));
    EXPECT_EQ(s.state.nestedCCalls, 0);
}

TEST_F(LuaCoroutineTest, ACFunctionCalledFromCannotYield) {
    s.state.PushCFunction(YieldFromC);
    EXPECT_EQ(s.state.CallFunction(0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(),
              "cannot yield a C function in C Function\r\n\tin unknown function Unknown a c function \r\n");
}

TEST_F(LuaCoroutineTest, YieldOutsideACFrameIsRefused) {
    test::ProtoBuilder b(s.state);
    b.Op(ABC(OP_RETURN, 0, 1, 0), 9);
    s.state.Push(b.NewClosure());
    s.state.PreCallScript(nullptr, s.state.top - 1);
    EXPECT_THROW(s.state.Yield(0), LuaException);
    EXPECT_TRUE(StartsWith(test::CapturedErrors::Last(), "Yield called weirdly "))
        << test::CapturedErrors::Last();
    s.state.RestoreCallDepth(0);
    EXPECT_EQ(s.state.FrameCount(), 0);
}

TEST_F(LuaCoroutineTest, AnErrorInsideTheThreadIsReportedAndReturnsOne) {
    test::ProtoBuilder b(s.state, "co.fus", 1);
    b.Op(ABx(OP_SETGLOBAL, 0, b.K("undeclared")), 4);
    thread->Push(b.NewClosure());
    EXPECT_EQ(thread->Resume(0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(),
              "Attempt to set non-existant global variable on line 4 in co.fus\r\n");
    EXPECT_EQ(thread->FrameCount(), 0);
}

TEST_F(LuaCoroutineTest, ManyYieldsInALoopKeepTheStackFlat) {
    // loop: y = yield3(); jump back. Each resume passes a number that the loop ignores.
    test::ProtoBuilder b(s.state, "co.fus", 1);
    b.Op(ABx(OP_GETGLOBAL, 0, b.K("yield3")), 2)
        .Op(ABC(OP_CALL, 0, 1, 2), 2)
        .Op(LuaCreateAsBx(OP_JMP, 0, -3), 3);
    thread->Push(b.NewClosure());
    ASSERT_EQ(thread->Resume(0), 0);
    for (int i = 0; i < 10000; ++i) {
        thread->PushNumber(static_cast<float>(i));
        ASSERT_EQ(thread->Resume(1), 0);
        ASSERT_EQ(thread->ToNumber(-1), 9.0f);
    }
    EXPECT_LT(thread->top - thread->stack, 30);
    EXPECT_EQ(thread->callDepth, 2);
}

} // namespace

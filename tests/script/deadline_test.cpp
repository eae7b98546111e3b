// The global state's deadline: compiling and running in the state stop once it has passed, however
// the work is split into chunks and calls, and nothing changes without one.
#include "compiler_test_support.h"

#include "script/clock.h"
#include "script/state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One millisecond per reading, so a test counts readings instead of waiting.
uint32_t ticks = 0;
uint32_t TickingClock() {
    return ++ticks;
}

// elseif chains as players send them: long, and slow to compile when patching grows with the chain.
std::string ElseIfChain(int branches) {
    std::string text = "local x = 0\nif x == 0 then x = 1\n";
    for (int i = 1; i < branches; ++i)
        text += "elseif x == " + std::to_string(i) + " then x = " + std::to_string(i + 1) + "\n";
    return text + "end\n";
}

// Calls its argument again and again, going on after each failure, as engine callbacks do.
int CallRepeatedly(LuaState* state) {
    for (int i = 0; i < 20; ++i) {
        state->PushValue(1);
        state->CallFunction(0, 0);
    }
    return 0;
}

class DeadlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedClock_ = LuaMillisecondClock;
        LuaMillisecondClock = TickingClock;
        ticks = 0;
    }
    void TearDown() override { LuaMillisecondClock = savedClock_; }
    void SetDeadline(uint32_t limit) {
        opened.global().deadlineStartTime = LuaMillisecondClock();
        opened.global().deadlineTimeLimit = limit;
    }

    test::OpenedState opened;

private:
    LuaClockFunction savedClock_ = nullptr;
};

TEST_F(DeadlineTest, ACompilationStopsOnceTheDeadlineHasPassed) {
    struct Case {
        int branches;
        uint32_t deadline; // 0: none
        bool compiles;
    };
    // The clock is read once per 1024 tokens; a branch is 8 tokens.
    const Case cases[] = {
        {10000, 0, true},    // no deadline: the whole chain
        {10000, 10, false},  // about 78 readings needed
        {10000, 1000, true}, // enough time
        {100, 1, true},      // too short to read the clock at all
    };
    for (const Case& c : cases) {
        SetDeadline(c.deadline);
        std::string error;
        const bool compiled = test::TryCompile(opened.global(), ElseIfChain(c.branches), &error) != nullptr;
        EXPECT_EQ(compiled, c.compiles)
            << c.branches << " branches, deadline " << c.deadline << ": " << error;
        if (!c.compiles) {
            EXPECT_NE(error.find(", load time budget exceeded near '"), std::string::npos) << error;
        }
    }
}

TEST_F(DeadlineTest, ARunStopsAtTheDeadlineWithoutALimitOfItsOwn) {
    SetDeadline(200);
    const uint32_t start = ticks;
    EXPECT_NE(opened.state.DoString("while true do end", "loop"), 0);
    EXPECT_EQ(test::CapturedErrors::Last(), "Run time limit reached on line 1 in loop\r\n");
    EXPECT_LE(ticks - start, 230u);
}

TEST_F(DeadlineTest, CallsBackFromTheHostShareTheDeadline) {
    // Each of the 20 calls would get 100 ms of its own: together they stop at the deadline, and each
    // call after it ends within a few clock readings.
    opened.state.executionTimeLimit = 100;
    opened.state.RegisterGlobalFunction("again", &CallRepeatedly);
    SetDeadline(250);
    const uint32_t start = ticks;
    opened.state.DoString("again(function() while true do end end)", "loop");
    EXPECT_LE(ticks - start, 250u + 20 * 5);
    // Without the deadline the state's own limit holds for each call.
    opened.global().deadlineTimeLimit = 0;
    const uint32_t again = ticks;
    opened.state.DoString("again(function() while true do end end)", "loop");
    EXPECT_GE(ticks - again, 2000u);
}

} // namespace

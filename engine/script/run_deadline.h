// LuaRunDeadline: the state's run-time limit for a library or engine function whose own loop may run
// long (a regular expression, a dice roll), counted from the start of the call as the machine counts
// a script's run.
#pragma once

#include "script/clock.h"
#include "script/state.h"

#include <cstdint>

class LuaRunDeadline {
public:
    explicit LuaRunDeadline(LuaState* state)
        : state_(state), limit_(state->RunTimeLimit()), start_(limit_ != 0 ? LuaMillisecondClock() : 0) {}
    // Raises "Run time limit reached" once the limit has passed.
    void Check() const {
        if (limit_ != 0 && LuaMillisecondClock() - start_ > limit_)
            state_->RaiseError("Run time limit reached");
    }
    // Check for a tight loop: reads the clock every 4096th call only.
    void Tick() {
        if ((++ticks_ & 4095u) == 0) Check();
    }

private:
    LuaState* state_;
    uint32_t limit_;
    uint32_t start_;
    uint32_t ticks_ = 0;
};

// The process's steady millisecond clock behind the script time limit.
#include "script/clock.h"

#include <chrono>

uint32_t LuaSteadyMilliseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

LuaClockFunction LuaMillisecondClock = LuaSteadyMilliseconds;

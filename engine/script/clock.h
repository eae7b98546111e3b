// The millisecond clock of the script execution time limit; tests replace it to drive time.
#pragma once

#include <cstdint>

using LuaClockFunction = uint32_t (*)();
extern LuaClockFunction LuaMillisecondClock;
uint32_t LuaSteadyMilliseconds();

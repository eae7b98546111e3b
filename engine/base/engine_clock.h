// The engine's clock: the wall clock in 100 ns units since 1970-01-01 (the stand-in's clock is
// replaceable, so tests drive time exactly).
#pragma once

#include <cstdint>

int64_t EngineClock();

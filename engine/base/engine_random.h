// The engine-wide generator behind the script random functions.
#pragma once

#include "base/engine_global.h"

#include <random>

// Peers must draw the same sequence: it is seeded as designed and reached by the step in order.
extern EngineGlobal<std::mt19937> script_random;

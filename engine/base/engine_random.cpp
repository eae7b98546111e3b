// The engine-wide generator behind the script random functions.
#include "base/engine_random.h"

constinit EngineGlobal<std::mt19937> script_random;

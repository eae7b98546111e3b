// The script random functions and the lines they append to the scenario's random log.
#include "core/script_random.h"

#include "base/engine_random.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_world.h"
#include "core/engine_globals.h"
#include "script/run_deadline.h"
#include "script/state.h"

#include <ostream>

uint32_t ScriptRandomBelow(std::mt19937& generator, uint64_t n) {
    constexpr uint32_t largest = 0xFFFFFFFFu;
    if (n > largest) return static_cast<uint32_t>(generator());
    const auto range = static_cast<uint32_t>(n);
    for (;;) {
        const auto r = static_cast<uint32_t>(generator());
        if (r / range < largest / range || largest % range == range - 1) return r % range;
    }
}

namespace {

// Appends "<step> <call> <traceback>\r\n" when the scenario keeps its random log; the drawn value is
// not written, so logs of peers that drew differently still line up call by call.
template <class WriteCall> void LogRandomCall(LuaState& state, WriteCall&& writeCall) {
    ScriptWorld& world = EngineScriptWorld();
    std::ostream* log = world.RandomLog();
    if (!log) return;
    *log << world.StepCount() << ' ';
    writeCall(*log);
    *log << ' ' << state.Traceback() << "\r\n";
}

} // namespace

int LuaRandom(LuaState* state) {
    state->CheckArgCount(1, 1);
    const int32_t n = LuaCheckInteger(*state, 0, 1);
    if (n < 1) state->RaiseError("Random limit last than 1");
    state->PushNumber(static_cast<float>(ScriptRandomBelow(*script_random, static_cast<uint64_t>(n))));
    LogRandomCall(*state, [&](std::ostream& log) { log << "Random(" << n << ')'; });
    return 1;
}

int LuaRandom32(LuaState* state) {
    state->CheckArgCount(0, 0);
    state->PushNumber(static_cast<float>(ScriptRandomBelow(*script_random, 32)));
    LogRandomCall(*state, [](std::ostream& log) { log << "Random32()"; });
    return 1;
}

int LuaRollDice(LuaState* state) {
    state->CheckArgCount(2, 2);
    const int32_t dice = LuaCheckInteger(*state, 0, 1);
    const uint32_t sides = LuaCheckUnsigned(*state, 1, 2);
    const uint64_t range = sides == 0 ? uint64_t{1} << 32 : sides;
    uint64_t sum = 0; // at most 2^31 rolls of at most 2^32: no overflow
    // Two billion rolls would hold the step far past the script's time limit.
    LuaRunDeadline deadline(state);
    for (int32_t roll = 0; roll < dice; ++roll) {
        deadline.Tick();
        sum += uint64_t{ScriptRandomBelow(*script_random, range)} + 1;
    }
    state->PushNumber(static_cast<float>(sum));
    LogRandomCall(*state, [&](std::ostream& log) { log << "RollDice(" << dice << ',' << sides << ')'; });
    return 1;
}

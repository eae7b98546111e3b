// Fuzzes the script machine: arbitrary text that compiles runs in a fresh state under a time limit
// and ends in results or a script error; never a crash, a hang or a sanitizer report. The library is
// the real one: regular expressions run under their match, depth and time limits.
#include "fuzz_input_files.h"

#include "script/clock.h"
#include "script/global_state.h"
#include "script/state.h"

namespace {

// The time limit runs on a clock that moves one millisecond per reading, so a run is bounded by
// instructions, not by the machine's speed, and every run of an input is the same.
uint32_t ticks = 0;
uint32_t TickingClock() {
    return ++ticks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LuaDefaultErrorHook = &fuzz::IgnoreError;
    LuaMillisecondClock = &TickingClock;
    fuzz::SplitInput(data, size);
    const std::string& main = fuzz::Segments()[0];

    LuaState state;
    state.Open();
    state.global->fileOpener = &fuzz::OpenSegment;
    state.global->maxStringLength = 1 << 20;
    state.executionTimeLimit = 200;
    state.global->SetCollectThreshold(1 << 16); // collect often, inside loops too
    if (state.LoadBuffer(main.data(), main.size(), "fuzz") == 0) state.CallFunction(0, -1);
    state.SetTopIndex(0);
    state.global->Collect();
    return 0;
}

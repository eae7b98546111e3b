// Fuzzes loading a whole scenario archive by name, as the engine does: damaged ZIP files, members of
// any size, maps of any size and scripts of any text must load or be refused without a crash, a hang
// or an unbounded allocation. Small load budgets keep each input quick: maps beyond 64 MB are refused,
// and compiling and running the members stop after 100 ms in all.
#include "base/engine_settings.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/script_error_report.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_loading.h"
#include "script/state.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {
LuaState* mainState = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine log and the archive under test go to a folder of their own.
    char pattern[] = "/tmp/fuzz_scenario_archive_XXXXXX";
    if (const char* folder = mkdtemp(pattern); !folder || chdir(folder) != 0) std::abort();
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    InstallScriptErrorReport();
    mainState = new LuaState();
    mainState->Open();
    LuaEngineMainState = mainState;
    LuaSetUp_Scenario(*mainState);
    SetScenarioOpenFailurePause(std::chrono::milliseconds(0));
    engine_settings->scenarioLoadMemoryBudget = 64;
    engine_settings->scenarioLoadTimeBudget = 100;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "input.twkscn";
    if (FILE* file = std::fopen(path, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // A refused load leaves no scenario; an accepted one goes before the next input.
    LoadScenarioByName(1, 13, path, "");
    RunningFrameScenario().reset();
    engine_core->scriptErrors.clear();
    return 0;
}

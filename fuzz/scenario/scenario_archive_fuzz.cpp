// Fuzzes loading a scenario archive: damaged ZIP files, members of any size and scripts of any text
// must load or be refused without a crash, a hang or an unbounded allocation.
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
#include <memory>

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "input.twkscn";
    if (FILE* file = std::fopen(path, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    auto scenario = std::make_shared<GScenario>(1, 13, *mainState);
    // Member scripts may loop; a short limit keeps each input quick.
    mainState->executionTimeLimit = 50;
    RunningFrameScenario() = scenario;
    LoadScenario(*scenario, path, "");
    RunningFrameScenario().reset();
    engine_core->scriptErrors.clear();
    return 0;
}

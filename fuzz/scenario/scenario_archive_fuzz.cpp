// Fuzzes loading a whole scenario archive by name, as the engine does, then a few steps and a saved
// game of what loaded: damaged ZIP files, members of any size, maps of any size and scripts of any
// text must load or be refused, step and save without a crash, a hang or an unbounded allocation.
// The members run in a main state with the engine's whole script API, as in the game. Small budgets
// keep each input quick: maps beyond 64 MB are refused, compiling and running the members stop after
// 100 ms in all, and each script run of a step after 100 ms.
#include "base/engine_settings.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/engine_script_api.h"
#include "core/scenario_owner.h"
#include "core/script_error_report.h"
#include "interface/g_interface_requests.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_loading.h"
#include "script/state.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

constexpr int StepsPerInput = 3;

std::string workFolder;

// libFuzzer ends the process with exit(): the folder goes with it, so runs leave nothing behind.
void RemoveWorkFolder() {
    std::error_code ignored;
    if (chdir("/") == 0) std::filesystem::remove_all(workFolder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine log, the archive under test and the saved game go to a folder of their own.
    char pattern[] = "/tmp/fuzz_scenario_archive_XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder || chdir(folder) != 0) std::abort();
    workFolder = folder;
    std::atexit(&RemoveWorkFolder);
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    InstallScriptErrorReport();
    RegisterEngineScriptApi(false);
    engine_core->interfaceRequests = std::make_unique<GInterfaceRequests>();
    LuaEngineMainState->executionTimeLimit = 100;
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
    // A refused load leaves no scenario; an accepted one steps, saves and goes before the next input.
    LoadScenarioByName(1, 13, path, "");
    if (FrameScenario* scenario = RunningFrameScenario().get()) {
        for (int step = 0; step < StepsPerInput; ++step) {
            scenario->ProcessInputEvents();
            scenario->SwapSceneBuffers();
            scenario->StartStepThread();
            scenario->EndStep();
        }
        scenario->Save("saved.twkscn", true);
    }
    RunningFrameScenario().reset();
    engine_core->scriptErrors.clear();
    return 0;
}

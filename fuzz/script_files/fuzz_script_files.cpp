// Fuzzes script file opening as scenario text reaches it: a main chunk, run as a member is (its
// #include confined to the resource tree), calls DoFile and includes files of a resource tree whose
// names and contents the input chooses, beside a FIFO, a folder and a kernel file whose stated size is
// wrong. Every file is also opened directly through DoFile, the engine's file opener and the disk
// reader. Input: NUL-separated segments, the main chunk first, then pairs of a name and its contents
// (see fuzz_file_tree.h). Never a crash, a hang, an exception out of the script layer or a report.
#include "base/script_file_read.h"
#include "core/engine_globals.h"
#include "core/script_base_functions.h"
#include "core/script_error_report.h"
#include "scenario/scenario_script_files.h"
#include "script/clock.h"
#include "script/global_state.h"
#include "script/state.h"
#include "support/fuzz_file_tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

LuaState* mainState = nullptr;
const std::vector<std::string> fixedFiles = {"pipe.fus", "folder.fus", "kernel.fus"};

// The time limit runs on a clock that moves one millisecond per reading, so a run is bounded by
// instructions, not by the machine's speed.
uint32_t ticks = 0;
uint32_t TickingClock() {
    return ++ticks;
}

void DoFileDirectly(LuaState& state, const std::string& name) {
    LuaStackGuard guard(state);
    state.PushCFunction(&LuaDoFile);
    state.PushStdString(name);
    state.CallFunction(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qm-fuzz-script-files-XXXXXX";
    if (const char* folder = mkdtemp(pattern); !folder || chdir(folder) != 0) std::abort();
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    InstallScriptErrorReport();
    LuaMillisecondClock = &TickingClock;
    mainState = new LuaState();
    mainState->Open();
    LuaEngineMainState = mainState;
    RegisterScriptGlobals(*mainState);
    mainState->executionTimeLimit = 200;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LuaState& state = *mainState;
    // Made anew for each input: an input may have removed or replaced them.
    fuzz::ClearWorkingFolder({"Log1.txt"});
    ::mkfifo("pipe.fus", 0600);
    std::error_code ignored;
    std::filesystem::create_directory("folder.fus", ignored);
    std::filesystem::create_symlink("/proc/self/status", "kernel.fus", ignored);

    const std::vector<std::string> segments = fuzz::SplitAtNul(data, size);
    std::vector<std::string> names = fuzz::WriteTree(segments, 1);
    names.insert(names.end(), fixedFiles.begin(), fixedFiles.end());
    {
        ScopedContainedIncludes includes(state);
        const std::string& main = segments[0];
        LuaStackGuard guard(state);
        if (state.LoadBuffer(main.data(), main.size(), "fuzz") == 0) state.CallFunction(0);
        for (const std::string& name : names)
            DoFileDirectly(state, name);
        // Names as a script may write them, inside the tree or not.
        for (size_t i = 1; i < segments.size() && i < 16; i += 2)
            DoFileDirectly(state, segments[i]);
    }
    for (const std::string& name : names) {
        uint32_t length = 0;
        std::free(OpenScriptFile(name.c_str(), length));
        std::string text;
        std::string failure;
        ReadScriptFile(name, ScriptFileSource::DiskOnly, text, failure);
    }
    state.global->Collect();
    engine_core->scriptErrors.clear();
    return 0;
}

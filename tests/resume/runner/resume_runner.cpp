// One run of a battle in an engine process of its own, set up headless as the launcher sets it up and
// driven frame by frame: it loads a scenario or a saved game, plays up to a step, and writes each
// step's checksum. With a save interval it saves the game after every step that the interval divides,
// through the engine's own saved-game requests ("Saves/Battle<step>.twksav" in the user folder).
//
// resume_runner <folder> <scenario or save name> <last step> <save interval, 0 for none> <checksum file>
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "quellmar_api.h"
#include "scenario/g_scenario.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace {

void RunFrame() {
    Quellmar_StartFrame();
    Quellmar_Run();
    Quellmar_EndFrame();
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "resume_runner: %s\n", why.c_str());
    std::fflush(nullptr);
    // No take-down: the run failed, and only the message matters.
    std::_Exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) return Fail("usage: resume_runner folder scenario last-step save-interval checksum-file");
    const std::string name = argv[2];
    const uint32_t lastStep = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const uint32_t saveEvery = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    if (chdir(argv[1]) != 0) return Fail(std::string("no folder ") + argv[1]);
    // Every frame ends with a whole step due: nobody watches.
    std::ofstream("Resource/Scripts/QuellmarStartup.fus")
        << "SetGameSpeed(100000)\nLoadScenario(\"" << name << "\")\n";
    setenv("QM_LOCAL_APPDATA", (std::filesystem::current_path() / "appdata").c_str(), 1);
    LoadEngineGlobals();
    if (Quellmar_SetUp(0, nullptr, 1, "", 0, 0) == 0) return Fail("set-up failed");
    for (int frame = 0; frame < 100 && !RunningScenario(); ++frame)
        RunFrame();
    GScenario* scenario = RunningScenario();
    if (!scenario) return Fail("\"" + name + "\" did not load");
    scenario->JoinStepThread();
    std::ofstream checksums(argv[5], std::ios::trunc);
    uint32_t step = scenario->StepCount();
    while (step < lastStep) {
        RunFrame();
        if (RunningScenario() != scenario) return Fail("the scenario went at step " + std::to_string(step));
        // The step the frame started runs on its worker; its checksum is read once it is done.
        scenario->JoinStepThread();
        if (scenario->StepCount() == step) continue;
        step = scenario->StepCount();
        checksums << step << ' ' << scenario->Step().Checksum() << '\n';
        if (saveEvery > 0 && step % saveEvery == 0) {
            // Saved at the next frame's start, before the next step: as a script's SaveGame is.
            std::lock_guard<std::mutex> guard(engine_core->scenarioRequestLock);
            engine_core->pendingSaves.push_back("Battle" + std::to_string(step));
        }
    }
    // The last save request is carried out by one more frame start.
    Quellmar_StartFrame();
    checksums.close();
    if (!engine_core->scriptErrors.empty()) return Fail("script error: " + engine_core->scriptErrors.front());
    Quellmar_TakeDown();
    return 0;
}

// The exports that create, load, save, delete and report the one scenario (Quellmar_NewScenario,
// Quellmar_LoadScenario, Quellmar_SaveScenario, Quellmar_UnLoadScenario, Quellmar_ScenarioLoaded), and
// the application's activity, which pauses and resumes the scenario's music.
#include "audio/music_manager.h"
#include "audio/scenario_music.h"
#include "base/engine_log.h"
#include "base/export_guard.h"
#include "core/engine_globals.h"
#include "core/engine_script_api.h"
#include "core/scenario_owner.h"
#include "quellmar_api.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_names.h"
#include "scenario/scenario_saving.h"
#include "script/state.h"

#include <algorithm>

namespace {

// Seat and seed of every scenario the editor exports make, so each starts from the same random state.
constexpr uint32_t ExportLocalPlayer = 1;
constexpr uint32_t ExportRandomSeed = 13;

void DeleteScenario() {
    if (!RunningFrameScenario()) return;
    RunningFrameScenario()->JoinStepThread();
    RunningFrameScenario().reset();
}

// The name with ".twkscn" as its extension: kept when it has it, replacing ".twk", appended otherwise.
std::string ScenarioSaveName(const std::string& name) {
    const auto endsWith = [&](const std::string& ending) {
        return name.size() >= ending.size() &&
               name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    };
    if (endsWith(".twkscn")) return name;
    if (endsWith(".twk")) return name + "scn";
    return name + ".twkscn";
}

} // namespace

const char* Quellmar_LoadScenario(const char* name) {
    const char* levelScript = nullptr;
    GuardExport("Quellmar_LoadScenario", [&] {
        EngineCoreState& core = *engine_core;
        DeleteScenario();
        core.stepDue = false;
        const std::shared_ptr<GScenario> scenario = LoadScenarioByName(
            ExportLocalPlayer, ExportRandomSeed, ScenarioNameWithExtension(name ? name : ""), "");
        if (scenario) levelScript = scenario->Source().levelScript.c_str();
    });
    return levelScript;
}

void Quellmar_SaveScenario(const char* name, const char* levelScript) {
    GuardExport("Quellmar_SaveScenario", [&] {
        GScenario* scenario = RunningScenario();
        if (!scenario) return;
        const std::string fileName = ScenarioSaveName(name ? name : "");
        // The editor saves beside the scenarios it loads: never outside the working folder.
        if (!IsContainedName(fileName)) {
            engine_log << "Refused to save scenario \"" << fileName
                       << "\": not a name inside the working folder" << std::endl;
            return;
        }
        scenario->JoinStepThread();
        SaveScenario(*scenario, levelScript ? levelScript : "", false, fileName);
    });
}

void Quellmar_NewScenario(const char* name, int32_t width, int32_t height) {
    GuardExport("Quellmar_NewScenario", [&] {
        EngineCoreState& core = *engine_core;
        DeleteScenario();
        core.stepDue = false;
        if (!engine_main_state.exists() || !*engine_main_state) return;
        const std::string scenarioName = name ? name : "";
        auto scenario = MakeScenario(ExportLocalPlayer, ExportRandomSeed, **engine_main_state);
        try {
            // A negative size is an empty map, as a size below one block is.
            scenario->CreateNew(scenarioName, static_cast<uint32_t>(std::max(width, 0)),
                                static_cast<uint32_t>(std::max(height, 0)));
        } catch (const std::exception& failure) {
            // A map that cannot be made leaves no scenario rather than one without a map.
            engine_log << "Could not create scenario \"" << scenarioName << "\": " << failure.what()
                       << std::endl;
            return;
        }
        RunningFrameScenario() = std::move(scenario);
    });
}

void Quellmar_UnLoadScenario() {
    GuardExport("Quellmar_UnLoadScenario", [] { DeleteScenario(); });
}

int32_t Quellmar_ScenarioLoaded() {
    int32_t loaded = 0;
    GuardExport("Quellmar_ScenarioLoaded", [&] { loaded = RunningFrameScenario() ? 1 : 0; });
    return loaded;
}

void Quellmar_SetAppActive(int32_t active) {
    GuardExport("Quellmar_SetAppActive", [&] {
        engine_core->appActive = active != 0;
        if (GScenario* scenario = RunningScenario()) {
            if (active != 0)
                scenario->Music().Manager().ResumeAll();
            else
                scenario->Music().Manager().PauseAll();
        }
    });
}

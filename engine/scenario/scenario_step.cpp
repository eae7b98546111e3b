// The simulation step: its calls from the frame, the worker thread or its single-thread stand-in,
// the object update with its phase flags, the step checksum and the InterfaceData file.
#include "scenario/g_scenario.h"

#include "audio/music_manager.h"
#include "base/engine_log.h"
#include "base/engine_random.h"
#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "objects/custom_properties.h"
#include "objects/g_map_object_base.h"
#include "scenario/scenario_scene_renderer.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/file.h"
#include "stx/number_cast.h"

#include <cstdio>
#include <sstream>

namespace {

bool SingleThreadedStep() {
    return engine_settings.exists() && engine_settings->singleThreadedStep;
}

bool UnitAIEnabled() {
    return engine_settings.exists() && engine_settings->unitAIEnabled;
}

// Six significant digits, as "%g" writes them; the text never depends on the locale's decimal
// point because the engine never changes the C locale.
void WriteNumberValue(std::ostream& out, float number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(number));
    out << text;
}

} // namespace

void GScenario::JoinStepThread() {
    if (!stepThread) return;
    stepThread->join();
    stepThread.reset();
}

void GScenario::EndStep() {
    if (stepThread)
        JoinStepThread();
    else if (SingleThreadedStep())
        StepWorker();
    // Retired twins and the terrain the step changed are dealt with here, where no worker runs.
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        for (const auto& map : maps_.List())
            renderer->DeleteRetiredTwins({map.get(), writeIndex});
    for (const auto& map : maps_.List())
        map->RebuildDirtyTerrainBlocks();
}

void GScenario::StartStepThread() {
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        for (const auto& map : maps_.List())
            renderer->DeleteRetiredTwins({map.get(), writeIndex});
    if (SingleThreadedStep()) return;
    stepThread = std::make_unique<std::thread>([this] { StepWorker(); });
}

void GScenario::ProcessInputEvents() {
    for (const auto& player : players)
        player->ProcessInputEvents(stepCount);
}

void GScenario::SwapSceneBuffers() {
    if (!paused && !waitingForPeers) {
        drawnScenePaused = false;
        // The focus map is synchronised last, after every other map in list order.
        if (ScenarioSceneRenderer* renderer = scene_renderer.get()) {
            for (const auto& map : maps_.List())
                if (map.get() != maps_.Current()) renderer->SyncFromMap({map.get(), writeIndex});
            if (maps_.Current()) renderer->SyncFromMap({maps_.Current(), writeIndex});
        }
        writeIndex = 1 - writeIndex;
    } else {
        drawnScenePaused = true;
    }
    Music().ProcessCommands();
    sounds_.PlayQueued();
}

void GScenario::UpdateStepFraction(float fraction, int64_t frameTime) {
    Music().UpdateStreams(static_cast<float>(frameTime) / 10'000'000.0f);
    stepFraction = fraction < 0 ? 0.0f : fraction > 1 ? 1.0f : fraction;
}

void GScenario::StepWorker() {
    // Nothing may leave the worker thread: a failed log write or allocation ends this step's body.
    try {
        if (stepCount > ScenarioStartTimeLimitSteps && engine_settings.exists())
            state_.executionTimeLimit = engine_settings->scriptExecutionTimeLimit;
        if (!paused) RunUnpausedStep();
        // Path maps catch up on their changes also while the game is paused.
        if (UnitAIEnabled())
            for (const auto& map : maps_.List())
                map->UpdatePathMap(true);
    } catch (const std::exception& failure) {
        RunLoggingSafely([&] { engine_log << "Simulation step failed: " << failure.what() << std::endl; });
    }
}

void GScenario::RunUnpausedStep() {
    if (UnitAIEnabled()) {
        RunQueuedUnitOrders();
        for (const auto& map : maps_.List())
            map->StepCinematic();
        triggers.RunStep();
    }
    // A trigger may have paused the game.
    if (paused) return;
    if (stepCount % 4 == 0) WriteInterfaceData();
    syncChecksum = StepChecksumStart;
    UpdateObjects(writeIndex, syncChecksum);
    for (const auto& map : maps_.List())
        map->Update(writeIndex);
    if (stepCount % 4 == 0) BattalionHeartBeats();
    syncChecksum = MixChecksum(syncChecksum, nextObjectID);
    syncChecksum = MixChecksum(syncChecksum, script_random.exists() ? (*script_random)() : 0);
    for (const auto& player : players)
        for (float amount : player->resources)
            syncChecksum =
                MixChecksum(syncChecksum, static_cast<uint32_t>(stx::saturate_cast<int64_t>(amount)));
    ++stepCount;
}

void GScenario::UpdateObjects(uint32_t sceneIndex, uint32_t& checksum) {
    ScenarioSceneRenderer* renderer = scene_renderer.get();
    if (renderer)
        for (const auto& map : maps_.List())
            renderer->BeginObjectPass({map.get(), sceneIndex});
    const bool unitAI = UnitAIEnabled();
    uint32_t i = 0;
    objectIndex.ForEach([&](GMapObjectBase* object) {
        const uint32_t position = i++;
        if (object->Flags & GMapObjectFlags::Garrisoned) return;
        GObjectStepPhase phase;
        phase.every4 = unitAI && position % 4 == (stepCount - 2) % 4;
        phase.every8 = position % 8 == stepCount % 8;
        phase.every20 = position % 20 == stepCount % 20;
        const bool remove =
            (object->Flags & GMapObjectFlags::Removed) || object->Update(sceneIndex, phase, checksum);
        if (remove) object->Map->DeleteObject(object);
    });
    if (renderer)
        for (const auto& map : maps_.List())
            renderer->FinishObjectPass({map.get(), sceneIndex});
}

void GScenario::WriteInterfaceData() {
    const LuaValue table =
        state_.Globals().Get(LuaValue::String(state_.global->NewStringFromText("InterfaceData")));
    if (!table.IsTable()) return;
    const LuaTable& entries = *state_.global->Table(table.payload);
    std::ostringstream text;
    LuaValue key, value;
    while (entries.Next(key, value)) {
        if (!key.IsString()) continue;
        const LuaString& keyText = *state_.global->String(key.payload);
        std::ostringstream line;
        // The file is run as a script later: keys and texts are written as escaped literals, so an
        // interface value can never turn into code.
        line << "InterfaceData[";
        WriteQuoted(line, std::string_view(keyText.Text(), keyText.length));
        line << "]=";
        if (value.IsString()) {
            const LuaString& valueText = *state_.global->String(value.payload);
            WriteQuoted(line, std::string_view(valueText.Text(), valueText.length));
        } else if (value.IsNumber()) {
            WriteNumberValue(line, value.AsNumber());
        } else if (value.tag == LuaTagBoolean) {
            line << (value.payload ? "true" : "false");
        } else {
            continue;
        }
        text << line.str() << "\r\n";
    }
    stx::file::write_all(InterfaceDataFile, text.str());
}

// The simulation step: the worker thread or its single-thread stand-in, the scene hand-over, the phases
// of the body with the object update's phase flags, the step checksum and the InterfaceData file.
#include "scenario/scenario_step.h"

#include "base/engine_log.h"
#include "base/engine_random.h"
#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "objects/custom_properties.h"
#include "objects/g_map_object_base.h"
#include "scenario/g_scenario.h"
#include "scenario/g_trigger_set.h"
#include "scenario/interface_data_file.h"
#include "scenario/scenario_scene_renderer.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/file.h"
#include "stx/number_cast.h"
#include "units/sync_hash.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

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

uint32_t MixChecksum(uint32_t hash, uint32_t value) {
    // The units' mix, so the step and its units fold values the same way.
    return SyncHashMix(hash, value);
}

struct ScenarioStep::Worker {
    explicit Worker(ScenarioStep& step) : thread([&step] { step.Run(); }) {}
    std::thread thread;
};

ScenarioStep::ScenarioStep(GScenario& scenario, LuaState& mainState)
    : scenario_(scenario), state_(mainState) {}

ScenarioStep::~ScenarioStep() {
    singleStepDue_ = false;
    Join();
    // What a headless run shows of the simulation it played.
    if (stepsRun_ > 0)
        RunLoggingSafely([&] {
            engine_log << "Simulation ran " << stepsRun_ << " steps, " << bodyMilliseconds_ / stepsRun_
                       << " ms a step, last checksum " << checksum_ << std::endl;
        });
}

void ScenarioStep::Join() {
    if (singleStepDue_) {
        singleStepDue_ = false;
        Run();
    }
    if (!worker_) return;
    worker_->thread.join();
    worker_.reset();
}

void ScenarioStep::End() {
    Join();
    // Retired twins and the terrain the step changed are dealt with here, where no worker runs.
    const auto& maps = scenario_.Maps().List();
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        for (const auto& map : maps)
            renderer->DeleteRetiredTwins({map.get(), writeIndex_});
    for (const auto& map : maps)
        map->RebuildDirtyTerrainBlocks();
}

void ScenarioStep::Start() {
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        for (const auto& map : scenario_.Maps().List())
            renderer->DeleteRetiredTwins({map.get(), writeIndex_});
    if (SingleThreadedStep()) {
        singleStepDue_ = true;
        return;
    }
    worker_ = std::make_unique<Worker>(*this);
}

void ScenarioStep::SwapScenes(bool waitingForPeers) {
    if (!paused_ && !waitingForPeers) {
        drawnScenePaused_ = false;
        // The focus map is synchronised last, after every other map in list order.
        ScenarioMaps& maps = scenario_.Maps();
        maps.TakeFocusAtSwap();
        if (GPlayer* local = scenario_.LocalGPlayer(); local && maps.Current())
            local->PublishSelectionHighlights(writeIndex_, *maps.Current());
        if (ScenarioSceneRenderer* renderer = scene_renderer.get()) {
            for (const auto& map : maps.List())
                if (map.get() != maps.Current()) renderer->SyncFromMap({map.get(), writeIndex_}, &scenario_);
            if (maps.Current()) renderer->SyncFromMap({maps.Current(), writeIndex_}, &scenario_);
        }
        writeIndex_ = 1 - writeIndex_;
    } else {
        drawnScenePaused_ = true;
    }
}

void ScenarioStep::Run() {
    // Nothing may leave the worker thread: a failed log write or allocation ends this step's body.
    // Focus changes that scripts ask for during the body wait for the next swap.
    const auto start = std::chrono::steady_clock::now();
    scenario_.Maps().SetFocusDeferred(true);
    try {
        if (count_ > ScenarioStartTimeLimitSteps && engine_settings.exists())
            state_.executionTimeLimit = engine_settings->scriptExecutionTimeLimit;
        if (!paused_) RunUnpaused();
        // Path maps catch up on their changes also while the game is paused.
        if (UnitAIEnabled())
            for (const auto& map : scenario_.Maps().List())
                map->UpdatePathMap(true);
    } catch (const std::exception& failure) {
        RunLoggingSafely([&] { engine_log << "Simulation step failed: " << failure.what() << std::endl; });
    }
    scenario_.Maps().SetFocusDeferred(false);
    ++stepsRun_;
    bodyMilliseconds_ +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ScenarioStep::RunUnpaused() {
    const auto& maps = scenario_.Maps().List();
    if (UnitAIEnabled()) {
        RunQueuedUnitOrders();
        // A track's end trigger is enabled with no parameters, whatever it was waiting for.
        const auto enableTrigger = [this](const std::string& name) {
            if (GTrigger* trigger = scenario_.Triggers().FindTrigger(name)) {
                trigger->enabled = true;
                trigger->parameters.clear();
            }
        };
        for (const auto& map : maps)
            map->Cinematic.Step(scenario_.IsCinematic(), enableTrigger);
        scenario_.Triggers().RunStep();
    }
    // A trigger may have paused the game.
    if (paused_) return;
    if (count_ % 4 == 0) WriteInterfaceData();
    checksum_ = StepChecksumStart;
    UpdateObjects(writeIndex_, checksum_);
    for (const auto& map : maps)
        map->Update(writeIndex_);
    if (count_ % 4 == 0) BattalionHeartBeats();
    checksum_ = MixChecksum(checksum_, scenario_.IDCounters().nextObject);
    checksum_ = MixChecksum(checksum_, script_random.exists() ? (*script_random)() : 0);
    for (const auto& player : scenario_.Players())
        for (float amount : player->resources)
            checksum_ = MixChecksum(checksum_, static_cast<uint32_t>(stx::saturate_cast<int64_t>(amount)));
    ++count_;
}

void ScenarioStep::UpdateObjects(uint32_t sceneIndex, uint32_t& checksum) {
    ScenarioSceneRenderer* renderer = scene_renderer.get();
    const auto& maps = scenario_.Maps().List();
    if (renderer)
        for (const auto& map : maps)
            renderer->BeginObjectPass({map.get(), sceneIndex});
    // Markers without a twin leave fresh entries in the copy being written; the capacity is kept.
    for (const auto& map : maps)
        map->MarkerEntries[sceneIndex & 1].clear();
    const bool unitAI = UnitAIEnabled();
    uint32_t i = 0;
    const GMapObjectBase* left =
        scenario_.ObjectIndex().ForEachWithin(ObjectPassCreationMargin, [&](GMapObjectBase* object) {
            const uint32_t position = i++;
            if (object->Flags & GMapObjectFlags::Garrisoned) return;
            GObjectStepPhase phase;
            phase.every4 = unitAI && position % 4 == (count_ - 2) % 4;
            phase.every8 = position % 8 == count_ % 8;
            phase.every20 = position % 20 == count_ % 20;
            const bool remove =
                (object->Flags & GMapObjectFlags::Removed) || object->Update(sceneIndex, phase, checksum);
            if (remove) object->Map->DeleteObject(object);
        });
    if (left)
        engine_log << "Object pass cut short: objects made during it wait for the next step (first: '"
                   << left->Template->Name << "')" << std::endl;
    if (renderer)
        for (const auto& map : maps)
            renderer->FinishObjectPass({map.get(), sceneIndex});
}

namespace {

// The entries the file holds: text keys with text, number or boolean values.
bool Written(const LuaValue& key, const LuaValue& value) {
    return key.IsString() && (value.IsString() || value.IsNumber() || value.tag == LuaTagBoolean);
}

std::string_view TextOf(const LuaGlobalState& global, const LuaValue& value) {
    const LuaString& text = *global.String(value.payload);
    return {text.Text(), text.length};
}

} // namespace

bool ScenarioStep::InterfaceDataUnchanged(const LuaTable& entries) const {
    if (!writtenInterfaceData_) return false;
    size_t k = 0;
    LuaValue key, value;
    while (entries.Next(key, value)) {
        if (!Written(key, value)) continue;
        // Entries past the bound are never written, so they cannot change the file.
        if (k == static_cast<size_t>(InterfaceDataMaxEntries)) return true;
        if (k == writtenInterfaceEntries_.size()) return false;
        const InterfaceDataEntry& entry = writtenInterfaceEntries_[k++];
        if (entry.tag != value.tag || TextOf(*state_.global, key) != entry.key) return false;
        if (value.IsString() ? TextOf(*state_.global, value) != entry.text : value.payload != entry.payload)
            return false;
    }
    return k == writtenInterfaceEntries_.size();
}

void ScenarioStep::WriteInterfaceData() {
    const LuaValue table =
        state_.Globals().Get(LuaValue::String(state_.global->NewStringFromText("InterfaceData")));
    if (!table.IsTable()) return;
    const LuaTable& entries = *state_.global->Table(table.payload);
    // A steady game neither builds the text nor does file I/O here.
    if (InterfaceDataUnchanged(entries)) return;
    std::vector<InterfaceDataEntry> written;
    std::ostringstream text;
    LuaValue key, value;
    while (entries.Next(key, value)) {
        if (!Written(key, value)) continue;
        // A script can fill the table without end: the file keeps only what a restore would read.
        if (written.size() == static_cast<size_t>(InterfaceDataMaxEntries) ||
            static_cast<size_t>(text.tellp()) > InterfaceDataMaxBytes)
            break;
        InterfaceDataEntry entry{std::string(TextOf(*state_.global, key)), value.tag, value.payload, ""};
        std::ostringstream line;
        // The file is run as a script later: keys and texts are written as escaped literals, so an
        // interface value can never turn into code.
        line << "InterfaceData[";
        WriteQuoted(line, entry.key);
        line << "]=";
        if (value.IsString()) {
            entry.text = TextOf(*state_.global, value);
            WriteQuoted(line, entry.text);
        } else if (value.IsNumber()) {
            WriteNumberValue(line, value.AsNumber());
        } else {
            line << (value.payload ? "true" : "false");
        }
        text << line.str() << "\r\n";
        written.push_back(std::move(entry));
    }
    std::string textWritten = text.str();
    if (writtenInterfaceData_ != textWritten && !stx::file::write_all(InterfaceDataFile, textWritten)) return;
    writtenInterfaceData_ = std::move(textWritten);
    writtenInterfaceEntries_ = std::move(written);
}

// GScenario: the running game. It holds the nine players, the object-ID and battalion indexes, the ID
// counters, the trigger set, the logs, the music, the minimap image and the player colours, and it
// composes the parts that have a job of their own: the map list and focus (ScenarioMaps), the
// simulation step (ScenarioStep), the sounds the step requests (ScenarioSoundQueue), the music
// (ScenarioMusic), the switches of the local view (ScenarioViewState) and the file and level script it
// came from (ScenarioSource). The frame drives it as its FrameScenario; objects reach it as their
// GObjectScenario; scripts, units and the map reach it through the worlds its owner in the engine core
// puts in their slots (scenario_owner.h). Loading and saving are functions over the scenario and its
// parts (scenario_loading.h, scenario_saving.h).
#pragma once

#include "map/g_unit_order_queue.h"
#include "objects/g_object_id_index.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_player.h"
#include "scenario/g_trigger_set.h"
#include "scenario/scenario_id_counters.h"
#include "scenario/scenario_maps.h"
#include "scenario/scenario_scene_renderer.h"
#include "scenario/scenario_sound_queue.h"
#include "scenario/scenario_source.h"
#include "scenario/scenario_step.h"
#include "scenario/scenario_view_state.h"
#include "stx/sorted_id_map.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

class GBattalion;
class GUnitBI;
class GTexture;
class ScenarioMusic;
class LuaState;

constexpr const char* ScenarioStartupScript = "Resource/Scripts/ScenarioStartup.fus";

// Ownership: the scenario owns its players, logs, trigger set and parts; the indexes only refer to
// objects, which their maps own.
// Threads: the game state (the players, the object and battalion indexes, the ID counters, the
// triggers and the logs, and the main script state they run in) is the step worker's while a step
// runs and the main thread's between steps; the step's join hands it back. The frame calls, the
// source, the music, the minimap image, the colours and the step fraction are the main thread's alone.
// Each part states its own rule.
class GScenario : public FrameScenario, public GObjectScenario {
public:
    // Builds the players, runs the scenario start script, seeds the shared generator and opens the
    // logs the settings ask for. The main state is the engine's main script state. Made by its owner
    // (MakeScenario), which puts the worlds the scenario is seen through in their slots.
    GScenario(uint32_t localPlayerIndex, uint32_t seed, LuaState& mainState);
    ~GScenario() override;
    // Ends the game once: the step joined, the queued sounds, the minimap image, the Objects table,
    // the triggers, every selection and the maps with their objects, which leave their players and
    // indexes through the worlds still in their slots; the templates' counts start again and script
    // values naming the scenario stop resolving. The owner calls it before it takes the worlds back;
    // the destructor when nobody did.
    void TakeDown();

    // Frame side.
    void JoinStepThread() override;
    void EndStep() override;
    void StartStepThread() override;
    void ProcessInputEvents() override;
    void SwapSceneBuffers() override;
    void UpdateStepFraction(float fraction, int64_t frameTime) override;
    // The last frame's time in seconds for what counts down on the drawn scene; 0 while it is paused.
    float DrawnFrameSeconds() const { return step_.DrawnScenePaused() ? 0.0f : frameSeconds_; }
    void DrawScene() override;
    void SilenceMusic() override;
    // "game_dump.txt" and "object_order_dump.txt" in the working folder: this peer's state at the
    // step the peers drifted apart.
    void WriteOutOfSyncDump() override;
    // A pending save: the scenario's own level script.
    void Save(const std::string& path, bool savedGame) override;
    void SetFogOfWarEnabled(bool enabled) override { view_.fogOfWar = enabled; }
    ScriptTrigger* FindTrigger(const std::string& triggerName) override {
        return triggers_.FindTrigger(triggerName);
    }
    uint32_t StepCount() const override { return step_.Count(); }
    std::ostream* ProjectileLog() override;
    // The local view's fog bits of the map, while the fog of war is on and no cinematic runs.
    bool HidesInFog(const GAIMap& map, float x, float y) const override;
    int32_t LocalPlayer() const override { return static_cast<int32_t>(localPlayer_->index); }
    bool IsCinematic() const override { return view_.cinematic; }
    const std::string& FileName() const override { return source_.fileName; }
    GTexture* MiniMapTexture() const override { return minimapTexture_; }
    // Marks every fog section of every map changed, so their textures are rebuilt (after the back
    // buffer changed size).
    void InvalidateMapSections() override;

    // The parts.
    ScenarioMaps& Maps() { return maps_; }
    const ScenarioMaps& Maps() const { return maps_; }
    ScenarioStep& Step() { return step_; }
    const ScenarioStep& Step() const { return step_; }
    ScenarioSoundQueue& Sounds() { return sounds_; }
    // The music channels; the loading music streams on its pump thread from BeginLoading until
    // EndLoading, which the loader calls before it returns.
    ScenarioMusic& Music() { return *music_; }
    ScenarioViewState& View() { return view_; }
    const ScenarioViewState& View() const { return view_; }
    ScenarioSource& Source() { return source_; }
    const ScenarioSource& Source() const { return source_; }

    // A new, empty scenario: its first map takes the scenario's name and the focus, and the trigger
    // script starts empty when trigger scripts are on.
    void CreateNew(const std::string& scenarioName, uint32_t width, uint32_t height);
    // The engine's main script state, which the scenario's scripts run in.
    LuaState& MainState() const { return state_; }

    // A fresh ID; logged with the text naming what is created when the creation log is open.
    uint32_t NextObjectID(const std::string& text) override;
    // The counters the next object and formation IDs come from.
    ScenarioIDCounters& IDCounters() { return idCounters_; }
    const ScenarioIDCounters& IDCounters() const { return idCounters_; }
    bool IsCursorObject(const GMapObjectBase& object) const override;
    // The move and attack orders of this turn's input events, carried out at the next step.
    GUnitOrderQueue& UnitOrders() { return unitOrders_; }

    GPlayer* Player(uint32_t slot) const { return slot < PlayerCount ? players_[slot].get() : nullptr; }
    const std::array<std::shared_ptr<GPlayer>, PlayerCount>& Players() const { return players_; }
    // The player of this peer's seat.
    GPlayer* LocalGPlayer() const { return localPlayer_; }
    // Runs one input event of a player; the sender decides what it may ask for.
    void DispatchInputEvent(GPlayer& sender, const GInputEvent& event);

    GTriggerSet& Triggers() { return triggers_; }
    const GTriggerSet& Triggers() const { return triggers_; }
    GObjectIDIndex& ObjectIndex() { return objectIndex_; }
    const GObjectIDIndex& ObjectIndex() const { return objectIndex_; }
    stx::sorted_id_map<GBattalion*>& BattalionIndex() { return battalionIndex_; }
    const stx::sorted_id_map<GBattalion*>& BattalionIndex() const { return battalionIndex_; }
    // Where the script generator's draws are logged, or null when the settings ask for no log.
    std::ostream* RandomLog() const;

    // The scene the frame draws: the drawn map's scene that no step writes. Drawing the other side of
    // the pair also keeps a focus change between two steps from drawing a scene the worker writes.
    GSceneRef DrawnScene() const { return {maps_.Drawn(), 1 - step_.WriteIndex()}; }

    // Stores the minimap texture (holding the use the caller took) and hands back the previous one.
    GTexture* ExchangeMiniMapTexture(GTexture* texture);

    // Copies each player's colour for the interface and hands the table over.
    const std::array<SettingColor, PlayerCount>* GatherPlayerColors() override;

    // A unit or battalion leaving the world or its owner: gone from its owner's selection and groups
    // (the changed groups flagged and sorted again) and from every other player's focus entry.
    void RemoveUnitFromSelections(GUnitBI& unit);
    void RemoveBattalionFromSelections(GBattalion& battalion);

private:
    // The entry out of its owner's selection and groups and every other player's focus entry.
    void RemoveFromSelections(const GSelectionEntry& entry, int32_t owner);
    // Script values naming the scenario's parts (its MapList, its players) stop resolving.
    void RevokeScriptValues();

    LuaState& state_;
    ScenarioSource source_;
    std::array<std::shared_ptr<GPlayer>, PlayerCount> players_;
    GPlayer* localPlayer_ = nullptr;
    GTriggerSet triggers_;
    ScenarioViewState view_;
    float stepFraction_ = 0;
    float frameSeconds_ = 0;
    GObjectIDIndex objectIndex_;
    // Ordered by ID, so the heartbeat walk is the same on every peer.
    stx::sorted_id_map<GBattalion*> battalionIndex_;
    std::shared_ptr<std::ofstream> randomLog_;
    std::shared_ptr<std::ofstream> projectileLog_;
    std::shared_ptr<std::ofstream> creationLog_;
    ScenarioIDCounters idCounters_;
    GUnitOrderQueue unitOrders_;
    std::array<SettingColor, PlayerCount> playerColors_{};
    // Shown as the minimap image; holds one use.
    GTexture* minimapTexture_ = nullptr;
    ScenarioSoundQueue sounds_;
    // Declared after the index: the maps delete their objects, which leave the index, first.
    ScenarioMaps maps_;
    ScenarioStep step_;
    std::unique_ptr<ScenarioMusic> music_;
    bool takenDown_ = false;
};

// The running scenario, or null when none is loaded (or the frame's scenario is of another kind).
GScenario* RunningScenario();

// Registers the scenario's globals of the main state: SetObjectIDCurrentIndex,
// SetFormationIDCurrentIndex and SetBattalionIDCurrentIndex.
void LuaSetUp_Scenario(LuaState& state);

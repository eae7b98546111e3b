// The scenario's side of the script bindings' world and of the music functions: players, battalions,
// the random log and the sound queue on top of the map objects' side, and the scenario's own script
// surface (pause, key presses, the running trigger, selections, the minimap).
#pragma once

#include "audio/music_script_functions.h"
#include "objects/map_object_script_world.h"
#include "scenario/scenario_script_surface.h"

class GScenario;

class GScenarioScriptWorld : public GMapObjectScriptWorld, public ScenarioScriptSurface {
public:
    explicit GScenarioScriptWorld(GScenario& scenario);

    GPlayer* Player(uint32_t slot) override;
    uint32_t PlayerSlot(const GPlayer& player) override;
    GPlayer* LocalPlayer() override;
    GBattalion* FindBattalion(uint32_t battalionId) override;
    void SetPaused(bool paused) override;
    bool KeyCodePressed(uint32_t code) override;
    void ReplaceSelectedUnit(GPlayer& player, GUnitBI& oldUnit, GUnitBI& newUnit) override;
    bool RunningTriggerName(std::string& name) override;
    std::ostream* RandomLog() override;
    GTexture* ExchangeMiniMapTexture(GTexture* texture) override;
    void QueueSound(GSoundEffect* effect, bool voice, float x, float y, float z) override;
    // The frame's scenario, which is this one when it runs.
    bool ScenarioLoaded() override;
    uint32_t StepCount() override;

private:
    GScenario& scenario_;
};

// The music channels the script music functions reach: the running scenario's.
class RunningScenarioMusic : public MusicChannelSource {
public:
    GMusicManager* CurrentMusic() override;
};

// The engine's world while no scenario exists: the running scenario's step (the frame may run one
// that is no GScenario) and the active template registry, which exists before any scenario (the unit
// scripts run at set-up).
class GEngineScriptWorld : public ScriptWorld {
public:
    bool ScenarioLoaded() override;
    uint32_t StepCount() override;
    bool FindTemplateOrigin(const std::string& name, std::string& scriptFile) override;
};

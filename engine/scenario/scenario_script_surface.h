// The scenario's side of the engine core's global script functions: pause, the record of pressed
// keys, the local player, the running trigger, selections and the minimap texture.
#pragma once

#include <cstdint>
#include <string>

class GPlayer;
class GTexture;
class GUnitBI;

// Every operation does nothing (or answers "none") without a scenario.
class ScenarioScriptSurface {
public:
    virtual ~ScenarioScriptSurface() = default;

    virtual void SetPaused(bool /*paused*/) {}
    // Whether the scenario's record of pressed keys holds the code.
    virtual bool KeyCodePressed(uint32_t /*code*/) { return false; }
    virtual GPlayer* LocalPlayer() { return nullptr; }
    // The name of the trigger whose script runs now; false when none runs.
    virtual bool RunningTriggerName(std::string& /*name*/) { return false; }
    virtual void ReplaceSelectedUnit(GPlayer& /*player*/, GUnitBI& /*oldUnit*/, GUnitBI& /*newUnit*/) {}
    // Stores the scenario's minimap texture (null for none) and hands back the previous one, whose
    // use the caller gives back.
    virtual GTexture* ExchangeMiniMapTexture(GTexture* texture) { return texture; }
};

// The living scenario's surface: its script world, which the scenario puts in the script world slot
// for its lifetime; without a scenario a surface of nothing.
ScenarioScriptSurface& EngineScenarioScriptSurface();

// What the engine core's script bindings need of the running game: the scenario's step count and
// random log, its players, its object-ID and battalion indexes, and the template registry.
//
// The engine's world, which knows the running scenario's step and the template registry but no
// objects, serves until a scenario puts its own world in place for its lifetime. The classes below are
// only named here: the binding helpers pass their pointers along and never look inside.
#pragma once

#include "base/engine_service.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class GMapObjectBase;
class GUnitBI;
class GUnitCreature;
class GParticleObject;
class GBattalion;
class GPlayer;
class GTexture;
class GSoundEffect;

class ScriptWorld {
public:
    virtual ~ScriptWorld() = default;

    // Whether the frame runs a scenario, and its step count.
    virtual bool ScenarioLoaded() { return false; }
    virtual uint32_t StepCount() { return 0; }
    // The scenario's random log when it is open, else null.
    virtual std::ostream* RandomLog() { return nullptr; }
    // The scenario's player slot 0 to 8 (0 is the neutral player); null without a scenario.
    virtual GPlayer* Player(uint32_t /*slot*/) { return nullptr; }
    // The slot of one of those players.
    virtual uint32_t PlayerSlot(const GPlayer& /*player*/) { return 0; }
    // The object-ID index: the object with that ID, or null when it is gone.
    virtual GMapObjectBase* FindObject(uint32_t /*objectId*/) { return nullptr; }
    // The object as the subclass, or null when it is of another kind.
    virtual GUnitBI* ToUnitBI(GMapObjectBase& /*object*/) { return nullptr; }
    virtual GUnitCreature* ToCreature(GMapObjectBase& /*object*/) { return nullptr; }
    virtual GParticleObject* ToParticleObject(GMapObjectBase& /*object*/) { return nullptr; }
    // The battalion index.
    virtual GBattalion* FindBattalion(uint32_t /*battalionId*/) { return nullptr; }
    // Scenario state the global script functions change; all do nothing without a scenario.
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
    virtual bool ScatterProceduralGrass(const std::string& /*templateName*/, const float (&/*numbers*/)[11],
                                        int32_t /*truncatedTenth*/) {
        return false;
    }
    // Queues a sound of a map object at (x, y, z) on the scenario's voice list or effect list, which
    // takes one use of the effect; without a scenario nothing is queued.
    virtual void QueueSound(GSoundEffect* /*effect*/, bool /*voice*/, float /*x*/, float /*y*/, float /*z*/) {
    }
    // The current map's fly camera: whether it flies, and starting or stopping it.
    virtual bool CameraFlying() { return false; }
    virtual void BeginFlyView() {}
    virtual void EndFlyView() {}

    // The template registry: false when no template has the name, else true with the script file
    // in which that template was created.
    virtual bool FindTemplateOrigin(const std::string& /*name*/, std::string& /*scriptFile*/) {
        return false;
    }
};

// The world scripts see, created with the engine globals as the engine's world; a scenario exchanges
// its own world in when it is made and the engine's back when it goes. Main thread only; scripts on
// the step worker read it while the main thread waits for them.
extern EngineService<ScriptWorld> script_world;

// The world in place; without engine globals a world of nothing.
ScriptWorld& EngineScriptWorld();

// What the engine core's script bindings need of the running game: the scenario's step count and
// random log, its players, its object-ID and battalion indexes, and the template registry.
//
// The scenario, map-object, creature and template subsystems implement this interface once they
// exist and install their object at set-up; until then the default stands for "no scenario": no
// players, no objects, no templates. The classes below are only named here: the binding helpers pass
// their pointers along and never look inside.
#pragma once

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

class ScriptWorld {
public:
    virtual ~ScriptWorld() = default;

    // By default the frame's scenario: loaded when one runs, and its step count.
    virtual bool ScenarioLoaded();
    virtual uint32_t StepCount();
    // The scenario's random log when it is open, else null.
    virtual std::ostream* RandomLog() { return nullptr; }
    // The scenario's player slot 0 to 8 (0 is the neutral player); null without a scenario.
    virtual GPlayer* Player(uint32_t /*slot*/) { return nullptr; }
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
    // The current map's fly camera: whether it flies, and starting or stopping it.
    virtual bool CameraFlying() { return false; }
    virtual void BeginFlyView() {}
    virtual void EndFlyView() {}

    // The template registry: false when no template has the name, else true with the script file
    // in which that template was created. By default the active registry, which exists before any
    // scenario: the unit scripts run at set-up.
    virtual bool FindTemplateOrigin(const std::string& name, std::string& scriptFile);
};

// The installed world (never null: the default when nothing else is installed).
ScriptWorld& EngineScriptWorld();
// Installs a world (nullptr restores the default); the caller keeps ownership.
void SetEngineScriptWorld(ScriptWorld* world);

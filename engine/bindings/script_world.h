// What the script bindings of every folder need of the running game: the scenario's step count and
// random log, its players, its object-ID and battalion indexes, the sound queue of map objects and
// the template registry. The scenario's own script surface (pause, keys, selections, the minimap) is
// scenario/scenario_script_surface.h.
//
// The engine's world, which knows the running scenario's step and the template registry but no
// objects, serves while no scenario's own world is lent to the slot. The classes below are only named
// here: the binding helpers pass their pointers along and never look inside.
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
    // Queues a sound of a map object at (x, y, z) on the scenario's voice list or effect list, which
    // takes one use of the effect; without a scenario nothing is queued.
    virtual void QueueSound(GSoundEffect* /*effect*/, bool /*voice*/, float /*x*/, float /*y*/, float /*z*/) {
    }

    // The template registry: false when no template has the name, else true with the script file
    // in which that template was created.
    virtual bool FindTemplateOrigin(const std::string& /*name*/, std::string& /*scriptFile*/) {
        return false;
    }
};

// The world scripts see, created with the engine globals as the engine's world; the engine core lends
// a scenario's own world while the scenario lives and puts the engine's back when it goes. Main thread
// only; scripts on the step worker read it while the main thread waits for them.
extern EngineService<ScriptWorld> script_world;

// The world in place; without engine globals a world of nothing.
ScriptWorld& EngineScriptWorld();

// The map-object side of the script bindings' world: object IDs resolved through the scenario's
// index, kind conversions, and template origins from the registry. The scenario derives from it (or
// forwards to it) for the players, the step count and the battalions.
#pragma once

#include "bindings/script_world.h"

#include <memory>

class GObjectIDIndex;
class GTemplateRegistry;
class GMapObjectBaseTemplate;
class LuaState;

class GMapObjectScriptWorld : public ScriptWorld {
public:
    GMapObjectScriptWorld(GObjectIDIndex* index, GTemplateRegistry* registry)
        : index_(index), registry_(registry) {}

    GMapObjectBase* FindObject(uint32_t objectId) override;
    GUnitBI* ToUnitBI(GMapObjectBase& object) override;
    GUnitCreature* ToCreature(GMapObjectBase& object) override;
    GParticleObject* ToParticleObject(GMapObjectBase& object) override;
    bool FindTemplateOrigin(const std::string& name, std::string& scriptFile) override;

    void SetIndex(GObjectIDIndex* index) { index_ = index; }
    void SetRegistry(GTemplateRegistry* registry) { registry_ = registry; }

private:
    GObjectIDIndex* index_;
    GTemplateRegistry* registry_;
};

// The common end of every script template constructor: records the script file that made the
// template, enters it into the active registry and pushes it. A name whose hash is taken raises
// "Template hash collision between "<held>" and "<new>"" (the registry has logged it).
int LuaAddScriptTemplate(LuaState& state, std::shared_ptr<GMapObjectBaseTemplate> added);

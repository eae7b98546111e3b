// The creature template: attach points, projectile resolution and the built-in stance actioners.
#include "creatures/g_unit_creature_template.h"

#include "bindings/script_binding_helpers.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_unit_creature.h"
#include "objects/g_map_object_base.h"
#include "objects/g_template_registry.h"
#include "script/state.h"

#include <cstring>

const std::array<const char*, static_cast<size_t>(GCreatureEvent::Count)> CreatureEventNames = {
    "",        "OnLevelUp", "OnIdle",      "OnWalk",        "OnRun",       "OnDefend",
    "OnWound", "OnAttack",  "OnAttackEnd", "OnAttackReady", "OnKnockDown", "OnCharge",
    "OnEmote", "OnSwim",    "OnClimb",     "OnStuck"};

namespace {

// The handler's first argument is the creature whose actioner was pressed; another value, or a
// creature that is gone, raises.
template <int32_t Stance> int SetStanceHandler(LuaState* state) {
    LuaCheckSelfCreature(*state)->SetStance(Stance);
    return 0;
}

struct BuiltInStanceActioner {
    const char* name;
    LuaCFunction handler;
};

// "_SetAggresive" is spelled with one s, as interface scripts name it.
constexpr BuiltInStanceActioner builtInStanceActioners[] = {
    {"_SetAggresive", SetStanceHandler<GCombatStance::Aggressive>},
    {"_SetDefensive", SetStanceHandler<GCombatStance::Defensive>},
    {"_SetStandGround", SetStanceHandler<GCombatStance::StandGround>},
    {"_SetPassive", SetStanceHandler<GCombatStance::Passive>},
};

} // namespace

GUnitCreatureTemplate::GUnitCreatureTemplate(const std::string& name, GObjectKind kind)
    : GUnitBITemplate(name, kind) {
    // Creatures may attack, and pick by themselves, units of every sub-type until scripts restrict them.
    TargetExcludeSubTypes = 0;
    AutoTargetExcludeSubTypes = 0;
}

GUnitCreatureTemplate::~GUnitCreatureTemplate() {
    // Point3D values of the ambient colour name its floats. The template's own word, which its
    // weapon-template list values carry too, goes with the base.
    LuaRevokeEngineValue(AmbientMultiplier.data());
}

void GUnitCreatureTemplate::PushToScript(LuaState& state) {
    if (CreatureScriptClasses.creatureObjectTemplate == 0) {
        state.PushNil();
        return;
    }
    LuaPushEngineValue(state, CreatureScriptClasses.creatureObjectTemplate, this);
}

GMapObjectBase* GUnitCreatureTemplate::CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location,
                                                    float hover, const GVector3& forward, const GVector3& up,
                                                    int32_t player) {
    if (ForceGaia) player = 0;
    return new GUnitCreature(map, *this, id, location, hover, forward, up, player);
}

CLuaObjectRef GUnitCreatureTemplate::FindActioner(const std::string& name) const {
    CLuaObjectRef handler;
    for (const auto& root : Actioners)
        if (root->FindFunc(name, handler)) return handler;
    if (!LuaEngineMainState) return handler;
    for (const BuiltInStanceActioner& builtIn : builtInStanceActioners) {
        if (name != builtIn.name) continue;
        LuaState& state = *LuaEngineMainState;
        LuaStackGuard guard(state);
        state.PushCFunction(builtIn.handler);
        return state.MakeRef(-1);
    }
    return handler;
}

bool GUnitCreatureTemplate::GetAttackAttachPoints(const GMapObjectBaseTemplate& target,
                                                  GAttachPoints& out) const {
    if (const auto byName = AttachPointsByName.find(target.Name); byName != AttachPointsByName.end()) {
        out = byName->second;
        return true;
    }
    if (const auto bySubType = AttachPointsBySubType.find(target.SubType);
        bySubType != AttachPointsBySubType.end()) {
        out = bySubType->second;
        return true;
    }
    return false;
}

void GUnitCreatureTemplate::ResolveWeaponProjectiles() {
    if (InstanceCount != 1) return;
    const GTemplateRegistry* registry = ActiveTemplateRegistry();
    for (GCreatureWeaponTemplate& entry : Weapons)
        entry.weapon.ProjectileTemplate = registry ? registry->FindTemplate(entry.ProjectileName) : nullptr;
}

// WeaponTemplateList, CombatStance and the creature template constructors.
#include "bindings/script_binding_helpers.h"
#include "creatures/creature_script.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_unit_creature_template.h"
#include "creatures/weapon_script.h"
#include "objects/g_map_object_base_template.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

const LuaEngineClass listClass{"WeaponTemplateList", nullptr, &CreatureScriptClasses.weaponTemplateList};

GUnitCreatureTemplate& ListOwner(LuaState& state) {
    return *static_cast<GUnitCreatureTemplate*>(LuaResolveEngineObject(state, 1, listClass));
}

// The number key's integer part, or raises "Member Invalid Access".
int64_t NumberKey(LuaState& state) {
    if (!state.IsNumber(2)) state.RaiseError("Member Invalid Access");
    return stx::saturate_cast<int64_t>(state.ToNumber(2));
}

// Entries 1 to Count; Count + 1 appends a new default entry, so scripts grow the list by indexing one
// past its end.
int ListGet(LuaState* state) {
    GUnitCreatureTemplate& owner = ListOwner(*state);
    if (state->IsString(2) && std::strcmp(state->ToString(2), "Count") == 0) {
        state->PushNumber(static_cast<float>(owner.Weapons.size()));
        return 1;
    }
    const int64_t n = NumberKey(*state);
    const int64_t count = static_cast<int64_t>(owner.Weapons.size());
    if (n < 1 || n > count + 1) state->RaiseError("Index out of bounds");
    if (n == count + 1) owner.Weapons.emplace_back();
    LuaPushWeaponTemplate(*state, owner, static_cast<uint32_t>(n - 1));
    return 1;
}

// The table is read into a new default entry first (its reader's errors come before the index's);
// the entry replaces entry n, handlers included, or is appended at Count + 1.
int ListSet(LuaState* state) {
    GUnitCreatureTemplate& owner = ListOwner(*state);
    if (!state->IsNumber(2) || !state->IsTable(3)) state->RaiseError("Member Invalid Access");
    const int64_t n = NumberKey(*state);
    GCreatureWeaponTemplate entry;
    entry.weapon.SetFromTable(*state, 3);
    // The name too: the template's first creature resolves its weapons' projectiles by name.
    if (entry.weapon.ProjectileTemplate) entry.ProjectileName = entry.weapon.ProjectileTemplate->Name;
    const int64_t count = static_cast<int64_t>(owner.Weapons.size());
    if (n < 1 || n > count + 1) state->RaiseError("Index out of bounds");
    if (n == count + 1)
        owner.Weapons.push_back(std::move(entry));
    else
        owner.Weapons[static_cast<size_t>(n - 1)] = std::move(entry);
    return 0;
}

// NewCreatureTemplate and NewUnitCreatureTemplate (name).
int NewCreatureTemplate(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GUnitCreatureTemplate>(name));
}

LuaValue Text(LuaState& state, const char* text) {
    return LuaValue::String(state.global->NewStringFromText(text));
}

void SetCombatStanceTable(LuaState& state) {
    LuaTable& stances = state.global->NewTable();
    constexpr std::array<std::pair<const char*, int32_t>, 4> entries = {{
        {"Passive", GCombatStance::Passive},
        {"StandGround", GCombatStance::StandGround},
        {"Defensive", GCombatStance::Defensive},
        {"Aggressive", GCombatStance::Aggressive},
    }};
    for (const auto& [key, value] : entries)
        stances.Set(Text(state, key), LuaValue::Number(static_cast<float>(value)));
    stances.readOnly = 1;
    stances.strict = 1;
    state.Globals().Set(Text(state, "CombatStance"), LuaValue::Table(stances.index));
}

} // namespace

void RegisterCreatureTemplateClasses(LuaState& state) {
    SetCombatStanceTable(state);
    state.RegisterGlobalFunction("NewUnitCreatureTemplate", &NewCreatureTemplate);
    state.RegisterGlobalFunction("NewCreatureTemplate", &NewCreatureTemplate);
}

uint32_t RegisterWeaponTemplateList(LuaState& state) {
    return LuaRegisterClass(state, "WeaponTemplateList", &ListGet, &ListSet);
}

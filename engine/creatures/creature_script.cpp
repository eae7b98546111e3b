// LuaSetUp_Creature: the creature classes' registration, the CreatureObject handlers and WeaponList.
#include "creatures/creature_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_unit_creature.h"
#include "creatures/weapon_script.h"
#include "objects/script_class_handlers.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/bi_script.h"

#include <cstring>

namespace {

constexpr const char* templateClassName = "CreatureObjectTemplate";
constexpr const char* objectClassName = "CreatureObject";

LuaInterfacePropertyManager<GUnitBITemplate> templateMembers;
LuaInterfacePropertyManager<GMapObjectBase> objectMembers;

bool IsCreature(const GMapObjectBase& object) {
    return object.Is(GObjectKind::Creature);
}
// Names no creature member has read the template's members, then the creature's custom properties,
// then nil; template members cannot be assigned through a creature.
const LuaMapObjectClass objectClass{objectClassName,  "Creature", &objectMembers,
                                    &templateMembers, IsCreature, true};

// Errors and member calls name the class "CreatureTemplate"; a missing member reads nil.
const LuaEngineClass templateClass{"CreatureTemplate", &templateMembers,
                                   &CreatureScriptClasses.creatureObjectTemplate, true};

// The list's payload is its creature's ID.
GUnitCreature& ListOwner(LuaState& state) {
    GMapObjectBase* object = EngineScriptWorld().FindObject(state.ValueAt(1).payload);
    GUnitCreature* creature = object ? object->As<GUnitCreature>() : nullptr;
    if (!creature) state.RaiseError("Attempt to access Creature that no longer exists");
    return *creature;
}

// The weapon number n (1-based) as an index into the list; raises when the list has no weapon n.
uint32_t WeaponIndex(LuaState& state, const GUnitCreature& creature) {
    const int64_t n = stx::saturate_cast<int64_t>(state.ToNumber(2));
    if (n < 1 || n > static_cast<int64_t>(creature.Weapons.size())) state.RaiseError("Index out of bounds");
    return static_cast<uint32_t>(n - 1);
}

int WeaponListGet(LuaState* state) {
    GUnitCreature& creature = ListOwner(*state);
    if (state->IsNumber(2))
        LuaPushCreatureWeapon(*state, creature, WeaponIndex(*state, creature));
    else if (state->IsString(2) && std::strcmp(state->ToString(2), "Count") == 0)
        state->PushNumber(static_cast<float>(creature.Weapons.size()));
    else
        state->RaiseError("Member Invalid Access");
    return 1;
}

// A creature's list never grows: the table replaces weapon n. The table is read before the index is
// checked, so the reader's errors come first.
int WeaponListSet(LuaState* state) {
    GUnitCreature& creature = ListOwner(*state);
    if (!state->IsNumber(2) || !state->IsTable(3)) state->RaiseError("Member Invalid Access");
    GCreatureWeapon weapon;
    weapon.SetFromTable(*state, 3);
    creature.Weapons[WeaponIndex(*state, creature)] = weapon;
    return 0;
}

} // namespace

void LuaSetUp_Creature(LuaState& state) {
    LuaSetUp_Weapon(state);
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (templateMembers.Size() == 0) {
        templateMembers.InheritBindings(BIObjectTemplateMemberTable());
        AddCreatureObjectTemplateMembers(templateMembers);
        objectMembers.InheritBindings(BIObjectMemberTable());
        AddCreatureObjectMembers(objectMembers);
        AddCreatureObjectMethods(objectMembers);
        AddCreatureProjectileMethods(objectMembers);
    }
    RegisterCreatureTemplateClasses(state);
    LuaRegisterEngineClass<templateClass>(state, templateClassName);
    ScriptClassTags.creatureObject = LuaRegisterMapObjectClass<objectClass>(state);
    CreatureScriptClasses.weaponList = LuaRegisterClass(state, "WeaponList", &WeaponListGet, &WeaponListSet);
    CreatureScriptClasses.weaponTemplateList = RegisterWeaponTemplateList(state);
}

LuaInterfacePropertyManagerBase& CreatureObjectTemplateMemberTable() {
    return templateMembers;
}

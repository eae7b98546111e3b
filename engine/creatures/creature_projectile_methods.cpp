// The CreatureObject methods that launch projectiles: a generic projectile from a bone of the
// creature, and the projectile of one of the creature's weapons.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "creatures/creature_method_checks.h"
#include "creatures/creature_projectile_launch.h"
#include "creatures/creature_script.h"
#include "creatures/g_unit_creature.h"
#include "creatures/weapon_script.h"
#include "creatures/weapon_slots.h"
#include "objects/g_projectile_object.h"
#include "objects/g_template_registry.h"
#include "raster/g_animation.h"
#include "script/state.h"
#include "units/g_strike_flags.h"
#include "units/g_unit_object_template.h"
#include "units/g_unit_world.h"

namespace {

// A resource argument: a value of its class, or nil for none.
template <class Resource> Resource* OptResource(LuaState& state, int slot, uint32_t tag, const char* type) {
    if (!LuaArgumentPresent(state, slot)) return nullptr;
    const void* found = LuaToEngineValue(state, slot + 1, tag);
    if (!found) state.ArgTypeError2(slot, slot, type, "Nil");
    return static_cast<Resource*>(const_cast<void*>(found));
}

// FireProjectile (bone, n, launch value, n, n, target, mesh, texture, animation): the registry's
// generic projectile from the bone at the middle of the target; the launch value is its gravity.
// Without a generic projectile template nothing is launched and the result is nil.
int FireProjectile(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 9);
    const int32_t bone = LuaCheckInteger(*state, 1, 1);
    LuaCheckNumber(*state, 2, 2);
    const float launchValue = LuaCheckNumber(*state, 3, 3);
    LuaCheckNumber(*state, 4, 4);
    LuaCheckNumber(*state, 5, 5);
    GUnitBI& target = *LuaCheckUnitBI(*state, 6, 6);
    GMesh* mesh = OptResource<GMesh>(*state, 7, ScriptClassTags.mesh, "Mesh");
    GTexture* texture = OptResource<GTexture>(*state, 8, ScriptClassTags.texture, "Texture");
    GAnimation* animation = OptResource<GAnimation>(*state, 9, ScriptClassTags.animation, "Animation");
    const GTemplateRegistry* registry = ActiveTemplateRegistry();
    auto* generic =
        registry ? dynamic_cast<GProjectileObjectTemplate*>(registry->ProjectileTemplate().get()) : nullptr;
    if (!generic) {
        state->PushNil();
        return 1;
    }
    const GVector3 launch = CreatureLaunchPoint(creature, bone);
    const GVector3 aim = UnitMiddle(target);
    const uint32_t id = UnitWorld().NextObjectID("Generic Projectile");
    auto* projectile = new GProjectileObject(*creature.Map, *generic, id, launch, launchValue, aim, {0, 0, 0},
                                             mesh, texture, animation, creature.Owner);
    projectile->LinkToCell(*projectile->CurrentCell);
    projectile->LauncherID = creature.ID;
    projectile->LauncherWeapon = 0;
    projectile->PushToScript(*state);
    StrikeFlags.projectileFired = 1;
    return 1;
}

// The weapon must be one of this creature's own: a weapon of another creature is no position in this
// creature's list. The result is the projectile launched, or nil when none was.
int FireWeaponProjectile(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 2);
    GUnitBI& target = *LuaCheckUnitBI(*state, 1, 1);
    const GWeaponSlot* slot = nullptr;
    const GCreatureWeapon* weapon = LuaToCreatureWeapon(*state, 3, &slot);
    if (!weapon || slot->creatureId != creature.ID) state->ArgTypeError(2, 2, "Weapon");
    GMapObjectBase* projectile =
        weapon->ProjectileTemplate ? LaunchCreatureProjectile(creature, *weapon, target) : nullptr;
    StrikeFlags.projectileFired = 1;
    if (projectile)
        projectile->PushToScript(*state);
    else
        state->PushNil();
    return 1;
}

} // namespace

void AddCreatureProjectileMethods(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry rows[] = {
        {"FireProjectile", &FireProjectile},
        {"FireWeaponProjectile", &FireWeaponProjectile},
    };
    table.Add(rows);
}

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
#include "raster/matrix3x4.h"
#include "script/state.h"
#include "units/g_strike_flags.h"
#include "units/g_unit_object_template.h"
#include "units/g_unit_world.h"

#include <array>
#include <vector>

namespace {

// A model-space point carried into the world by the object's matrix (three rows of four).
GVector3 ToWorld(GMapObjectBase& object, const GVector3& p) {
    const float* m = object.GetMatrix();
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

// Half-way up the unit's collision height, in the world.
GVector3 Middle(GUnitObject& unit) {
    return ToWorld(unit, {0.0f, 0.0f, unit.UnitTemplate().CollisionHeight * 0.5f});
}

// The bone's place at the current animation position when the creature has a mesh and a loaded
// animation with that bone; else half-way up the creature.
GVector3 LaunchPoint(GUnitCreature& creature, int32_t bone) {
    GAnimation* animation = creature.CurAnimation;
    if (!creature.CurMesh || !animation || !animation->IsLoaded() || bone < 0 ||
        static_cast<uint32_t>(bone) >= animation->boneCount)
        return Middle(creature);
    std::vector<Matrix3x4> bones(animation->boneCount);
    animation->GetBoneMatrices(true, bones.data(), creature.AnimationPosition);
    const Matrix3x4& m = bones[static_cast<size_t>(bone)];
    return ToWorld(creature, {m.m[0][3], m.m[1][3], m.m[2][3]});
}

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
    const GVector3 launch = LaunchPoint(creature, bone);
    const GVector3 aim = Middle(target);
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
// creature's list. The launch goes through the creatures' projectile launcher, which makes the
// projectile, so the call answers nil.
int FireWeaponProjectile(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 2);
    GUnitBI& target = *LuaCheckUnitBI(*state, 1, 1);
    const GWeaponSlot* slot = nullptr;
    const GCreatureWeapon* weapon = LuaToCreatureWeapon(*state, 3, &slot);
    if (!weapon || slot->creatureId != creature.ID) state->ArgTypeError(2, 2, "Weapon");
    if (weapon->ProjectileTemplate) LaunchCreatureProjectile(creature, *weapon, target);
    StrikeFlags.projectileFired = 1;
    state->PushNil();
    return 1;
}

CLuaBind_Method fireProjectile{&FireProjectile};
CLuaBind_Method fireWeaponProjectile{&FireWeaponProjectile};

} // namespace

void AddCreatureProjectileMethods(LuaInterfacePropertyManagerBase& table) {
    table.AddBinding("FireProjectile", &fireProjectile);
    table.AddBinding("FireWeaponProjectile", &fireWeaponProjectile);
}

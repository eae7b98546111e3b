// Creature projectile launches: where they start and aim, handed to the weapon projectile launcher.
#include "creatures/creature_projectile_launch.h"

#include "creatures/g_unit_creature.h"
#include "creatures/weapon_projectile_launcher.h"
#include "raster/g_animation.h"
#include "raster/matrix3x4.h"
#include "units/g_unit_object_template.h"

#include <vector>

namespace {

// A model-space point carried into the world by the object's matrix (three rows of four).
std::array<float, 3> ToWorld(GMapObjectBase& object, const std::array<float, 3>& p) {
    // Elements 3, 7 and 11 are the translation, so the model origin maps to exactly those three
    // values.
    const float* m = object.GetMatrix();
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

} // namespace

std::array<float, 3> UnitMiddle(GUnitObject& unit) {
    return ToWorld(unit, {0.0f, 0.0f, unit.UnitTemplate().CollisionHeight * 0.5f});
}

std::array<float, 3> CreatureLaunchPoint(GUnitCreature& creature, int32_t bone) {
    GAnimation* animation = creature.CurAnimation;
    // The null test comes before any use of the animation, and the sign test before the cast,
    // which would turn -1 into a huge unsigned index.
    if (!creature.CurMesh || !animation || !animation->IsLoaded() || bone < 0 ||
        static_cast<uint32_t>(bone) >= animation->boneCount)
        return UnitMiddle(creature);
    // GetBoneMatrices gets only a raw pointer, so the buffer must already hold one matrix per
    // bone.
    std::vector<Matrix3x4> bones(animation->boneCount);
    animation->GetBoneMatrices(true, bones.data(), creature.AnimationPosition);
    const Matrix3x4& m = bones[static_cast<size_t>(bone)];
    // The fourth column is the bone's origin in model space, which still needs the creature's
    // matrix to reach the world.
    return ToWorld(creature, {m.m[0][3], m.m[1][3], m.m[2][3]});
}

GProjectileLaunch CreatureProjectileLaunch(GUnitCreature& creature, const GCreatureWeapon& weapon,
                                           GUnitBI& target) {
    GProjectileLaunch launch;
    launch.launcherId = creature.ID;
    launch.targetId = target.ID;
    launch.projectile = weapon.ProjectileTemplate;
    for (size_t i = 0; i < creature.Weapons.size(); ++i)
        if (&creature.Weapons[i] == &weapon) launch.weaponIndex = static_cast<int32_t>(i);
    const GAnimation* animation = creature.CurAnimation;
    const int32_t bone = weapon.LaunchBoneIndex;
    // Only the range is tested here, not the mesh or whether the animation is loaded, so boneIndex
    // can be set while the launch point falls back to the middle.
    if (animation && bone >= 0 && static_cast<uint32_t>(bone) < animation->boneCount) launch.boneIndex = bone;
    launch.animationPosition = creature.AnimationPosition;
    launch.map = creature.Map;
    launch.player = creature.Owner;
    // Takes the weapon's raw bone index, since CreatureLaunchPoint does its own range test.
    launch.from = CreatureLaunchPoint(creature, bone);
    launch.aim = UnitMiddle(target);
    launch.targetVelocity = target.GetMoveDirection();
    // The target's origin carried into the world, of which only the height is kept. With a
    // collision height of 3, aim starts from a model point 1.5 above that origin.
    launch.targetZ = ToWorld(target, {0.0f, 0.0f, 0.0f})[2];
    launch.targetHalfHeight = target.UnitTemplate().CollisionHeight * 0.5f;
    return launch;
}

GMapObjectBase* LaunchCreatureProjectile(GUnitCreature& creature, const GCreatureWeapon& weapon,
                                         GUnitBI& target) {
    return LaunchWeaponProjectile(CreatureProjectileLaunch(creature, weapon, target));
}

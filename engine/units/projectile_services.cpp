// What a projectile asks of the units it flies at and of the creature that fired it: the shape its
// hit search tests, the defence its hit roll meets, and the launcher's weapon for the hit.
#include "units/unit_services.h"

#include "script/state.h"
#include "units/g_creature_hooks.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"

#include <algorithm>

namespace {

// The smallest half extent of a scaled collision box, as for footprints.
constexpr float MinimumHalfExtent = 8.0f;

// The DefenceBonus entry a projectile meets.
constexpr size_t ProjectileDefenceEntry = 3;

} // namespace

bool GUnitServicesForUnits::ProjectileTarget(const GMapObjectBase& object, GProjectileTargetShape& out) {
    const GUnitObject* unit = object.As<GUnitObject>();
    if (!unit) return false;
    const GUnitObjectTemplate& t = unit->UnitTemplate();
    const std::array<float, 3>& scale = unit->Scale;
    out = {};
    out.box = t.CollisionShape == GCollisionShape::Rectangle;
    out.radius = unit->GetCollisionRadius();
    out.height = t.CollisionHeight * scale[2];
    // The box reaches its length along the facing and its width across it.
    out.halfLength = std::max(t.CollisionLength * scale[0], MinimumHalfExtent);
    out.halfWidth = std::max(t.CollisionWidth * scale[1], MinimumHalfExtent);
    out.offsetAlong = t.CollisionOffset[0];
    out.offsetAcross = t.CollisionOffset[1];
    out.cosTurn = unit->Forward2d[0];
    out.sinTurn = unit->Forward2d[1];
    return true;
}

void GUnitServicesForUnits::ProjectileHit(GMapObjectBase& launcher, GMapObjectBase& projectile,
                                          GMapObjectBase* target) {
    if (GCreatureHooks* hooks = CreatureHooks())
        hooks->ProjectileHit(launcher, projectile, target ? target->As<GUnitBI>() : nullptr);
}

bool GUnitServicesForUnits::ProjectileDefence(const GMapObjectBase& target, int32_t& defence) {
    const GUnitBI* bi = target.As<GUnitBI>();
    if (!bi) return false;
    defence = bi->DefenceRating + static_cast<int32_t>(bi->DefenceBonus[ProjectileDefenceEntry]);
    return true;
}

void GUnitServicesForUnits::PushLauncherWeapon(LuaState& state, GMapObjectBase& launcher) {
    if (GCreatureHooks* hooks = CreatureHooks())
        hooks->PushCurrentWeapon(state, launcher);
    else
        state.PushNil();
}

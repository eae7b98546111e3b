// Weapon launches made into projectiles.
#include "creatures/weapon_projectile_launcher.h"

#include "map/g_ai_map.h"
#include "objects/g_object_id_index.h"
#include "objects/g_projectile_object.h"
#include "script/state.h"
#include "units/g_unit_world.h"

#include <ostream>

// Turns a weapon's launch into a live projectile on the launcher's map. The launch is checked
// first, then the template builds the projectile under an ID from the unit world, and a failed
// build ends the launch with null. The projectile is then linked to its cell and given its
// launcher and weapon index, and OnLaunch runs last, so the handler finds all of that in place.
GMapObjectBase* LaunchWeaponProjectile(const GProjectileLaunch& launch) {
    GMapObjectBaseTemplate* projectileTemplate = launch.projectile;
    if (!projectileTemplate || !projectileTemplate->Is(GObjectKind::Projectile) || !launch.map)
        return nullptr;
    auto& t = static_cast<GProjectileObjectTemplate&>(*projectileTemplate);
    const uint32_t id = UnitWorld().NextObjectID(t.Name.c_str());
    GProjectileObject* projectile =
        t.CreateFromWeapon(*launch.map, id, launch.from, launch.aim, launch.targetVelocity, launch.player);
    if (!projectile) return nullptr;
    const GObjectIDIndex* index = projectile->Index();
    // The log line is optional: a projectile without an index, or an index without a log, launches
    // the same.
    if (std::ostream* log = index ? index->ProjectileLog() : nullptr)
        *log << launch.targetZ << " " << launch.targetHalfHeight << "\r\n";
    projectile->LinkToCell(*projectile->CurrentCell);
    projectile->LauncherID = launch.launcherId;
    projectile->LauncherWeapon = launch.weaponIndex;
    if (LuaEngineMainState) projectile->CallEventHandler(*LuaEngineMainState, "OnLaunch", t.OnLaunch);
    return projectile;
}

// GCreatureWeapon: one weapon of a creature (hit rating, attack type, range, damage by type, the
// projectile it launches) with the to-hit roll, the strike and the projectile hit; and
// GCreatureWeaponTemplate, a creature template's entry that adds the script handlers.
#pragma once

#include "script/collector.h"
#include "units/g_unit_bi.h"

#include <cstdint>
#include <string>

class GMapObjectBase;
class GMapObjectBaseTemplate;
class LuaState;
struct LuaValue;

// The attack types, which index a unit's four DefenceBonus bytes.
namespace GAttackType {
constexpr int32_t Generic = 0;
constexpr int32_t Blade = 1;
constexpr int32_t Blunt = 2;
constexpr int32_t Projectile = 3;
} // namespace GAttackType

class GCreatureWeapon {
public:
    // The largest to-hit roll; rolls are uniform from 0 to it.
    static constexpr uint32_t MaxRoll = 31;

    // The target's defence against this weapon's type; a type outside the four attack types has
    // no bonus.
    int32_t DefenceBonusAgainst(const GUnitBI& target) const;
    // Whether a roll of 0 to 31 hits the target.
    bool Hits(uint32_t roll, const GUnitBI& target) const;
    // Draws the roll from the attacker's own generator.
    bool RollToHit(GUnitBI& attacker, const GUnitBI& target) const;

    // One strike at the target for an attack animation's strike event. A weapon with a projectile
    // strikes through its projectile, whose hit decides. A failing onStrike handler is dropped.
    void OnAttemptStrike(CLuaObjectRef& onStrike, GUnitBI& attacker, GUnitBI& target, int32_t hitKind);
    // Resolves a hit of this weapon's projectile; hit is the unit it landed on, or null. A failing
    // onProjectileHit handler is dropped.
    void HandleProjectileHit(CLuaObjectRef& onProjectileHit, GMapObjectBase& projectile, GUnitBI& launcher,
                             GUnitBI* hit);
    // Fills the weapon from the table at the stack index: type, hit rating, range, projectile, then
    // Slashing, Crushing, Piercing, Cold, Fire, Electrical, MagicEnergy. Missing or non-number
    // elements give 0.
    void SetFromTable(LuaState& state, int index);
    // A template name sets the projectile, any non-string clears it; an unknown name raises a
    // script error and keeps the projectile.
    void SetProjectileFromScript(LuaState& state, int index);
    void SetProjectileFromValue(LuaState& state, const LuaValue& value);

    int32_t HitRating = 1;
    int32_t Type = GAttackType::Blade;
    float Range = 0.0f;
    GDamage Damage{};
    GMapObjectBaseTemplate* ProjectileTemplate = nullptr;
    int32_t LaunchBoneIndex = -1;

private:
    // The target's reaction after a handled strike or hit, as the strike-hit flag says.
    static void ReportToTarget(GUnitBI& target, GUnitBI* attacker, int32_t hitKind);
    // Roll, damage and reaction of a strike or hit without a handler.
    void ResolveHit(uint32_t& randomState, GUnitBI& target, GUnitBI* attacker, int32_t hitKind);
    // Pushes the weapon as a Weapon value of the owner's list; nil while that class is not registered
    // or when the owner is no creature holding this record.
    void PushToScript(LuaState& state, GUnitBI& owner);
};

struct GCreatureWeaponTemplate {
    GCreatureWeapon weapon;
    CLuaObjectRef OnStrike;
    CLuaObjectRef OnProjectileHit;
    // Resolved into weapon.ProjectileTemplate when the template's first creature is made.
    std::string ProjectileName;
};

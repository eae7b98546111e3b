// GUnitCreatureTemplate: the template of creatures: the values new creatures copy, the tuning values
// creatures read every step, the weapon list, attack attach points around targets, the creature
// event handlers, and the built-in stance actioners.
#pragma once

#include "creatures/g_creature_weapon.h"
#include "creatures/weapon_slots.h"
#include "units/g_unit_bi_template.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The combat stances (script table CombatStance).
namespace GCombatStance {
constexpr int32_t Passive = 2;
constexpr int32_t StandGround = 3;
constexpr int32_t Defensive = 4;
constexpr int32_t Aggressive = 5;
} // namespace GCombatStance

// The creature event handlers in their order; the first has no script name.
enum class GCreatureEvent : uint32_t {
    Unnamed,
    OnLevelUp,
    OnIdle,
    OnWalk,
    OnRun,
    OnDefend,
    OnWound,
    OnAttack,
    OnAttackEnd,
    OnAttackReady,
    OnKnockDown,
    OnCharge,
    OnEmote,
    OnSwim,
    OnClimb,
    OnStuck,
    Count
};
// The script name of each event ("" for the first).
extern const std::array<const char*, static_cast<size_t>(GCreatureEvent::Count)> CreatureEventNames;

// Attack positions around a target, in the target's template space.
using GAttachPoints = std::vector<std::array<float, 2>>;

class GUnitCreatureTemplate : public GUnitBITemplate {
public:
    explicit GUnitCreatureTemplate(const std::string& name, GObjectKind kind = GObjectKind::Creature);
    ~GUnitCreatureTemplate() override;

    GTemplateTypeBits GetTypeBits() const override { return 0x20000; }
    void PushToScript(LuaState& state) override;
    // A GUnitCreature (owned by player 0 when the template forces Gaia).
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;

    // An actioner of that name in the tree gives its handler (empty or not); otherwise the built-in
    // stance actioners "_SetAggresive", "_SetDefensive", "_SetStandGround" and "_SetPassive" give a
    // handler that sets the unit's stance; any other name an empty one.
    CLuaObjectRef FindActioner(const std::string& name) const;
    // The points under the target template's name, else under its sub-type; false when neither has
    // any entry.
    bool GetAttackAttachPoints(const GMapObjectBaseTemplate& target, GAttachPoints& out) const;
    // For the template's first creature: each weapon's projectile template from its name (none for a
    // name no template has); later creatures share the result.
    void ResolveWeaponProjectiles();
    CLuaObjectRef& Handler(GCreatureEvent event) { return Handlers[static_cast<size_t>(event)]; }

    float RangeHeightBonus = 0.0f;
    float WalkSpeed = 16.0f;
    float RunSpeed = 32.0f;
    int32_t Stance = GCombatStance::Aggressive;
    float FatigueCap = 100.0f;
    float FatigueUseRate = 1.0f;
    float FatigueRechargeRate = 1.0f;
    float PathingRadius = 8.0f;
    float FollowingDistance = 14.0f;
    float TurnSpeed = 180.0f;
    bool FriendlyCollision = true;
    int32_t Parry = 0;
    int32_t CounterParry = 0;
    int32_t ExperienceCapFactor = 10;
    int32_t ExperienceGainedPerStrike = 1;
    int32_t Strength = 16;
    int32_t Intelligence = 16;
    int32_t Agility = 16;
    int32_t Fortitude = 16;
    int32_t Will = 16;
    int32_t Initiative = 0;
    int32_t DefaultWeapon = 0;
    std::vector<GCreatureWeaponTemplate> Weapons = std::vector<GCreatureWeaponTemplate>(1);
    std::map<int32_t, GAttachPoints> AttachPointsBySubType;
    std::map<std::string, GAttachPoints> AttachPointsByName;
    bool HeavyWeight = false;
    bool Taskable = true;
    float FormationSpacing = 0.0f;
    bool Hack_ShouldRecalcPathOnObstructionInCombat = false;
    bool Hack_ShouldIgnoreObstructionsInCombat = false;
    int32_t MassSelectionPriority = 1;
    std::array<float, 3> AmbientMultiplier{1.0f, 1.0f, 1.0f};
    std::array<CLuaObjectRef, static_cast<size_t>(GCreatureEvent::Count)> Handlers;
    // The keys of the WeaponTemplate values scripts hold for this template's entries.
    GWeaponSlots WeaponSlots;
};

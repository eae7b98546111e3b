// The creature's combat decisions: its range and reach, where it stands to strike, how an attack
// starts (the initiative roll), attack orders and the move to the attack position.
#include "creatures/g_unit_creature.h"

#include "base/engine_settings.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "script/state.h"
#include "units/g_unit_bi_template.h"

#include <algorithm>
#include <cmath>

namespace {

namespace A = GCreatureActionType;

// Weapons reaching this far count as ranged.
constexpr float RangedReach = 128.0f;
// No automatic target for this many steps: an order holds the creature to its target.
constexpr uint32_t HoldPause = 0xffffff;

// The longer of the two scale axes, so an unevenly stretched unit counts at its larger size
// wherever a radius or a reach is scaled.
float SizeOf(const GUnitObject& unit) {
    return std::max(unit.Scale[0], unit.Scale[1]);
}

// The negative walk level is what marks this as "no position": MoveToAttack tests for it and then
// works out a goal of its own.
const GMapLocation NoLocation{-1.0f, -1.0f, -1};

} // namespace

void GUnitCreature::SetOrdered(bool ordered) {
    if (ordered)
        Flags |= GCreatureFlags::Ordered;
    else
        Flags &= ~GCreatureFlags::Ordered;
}

// The OnAttack handler is required for the ready stance too, because BeginAttackKind asks this
// before either kind of attack.
bool GUnitCreature::CanAttack() {
    return !CreatureTemplate().Handler(GCreatureEvent::OnAttack).IsEmpty() && CurrentWeapon() != nullptr;
}

// Height above the ground stretches or shrinks the weapon's range. With a bonus of 1, a height of
// 66 and a weapon range of 200, the result is (66 / 132 + 1) * 200 = 300. A factor driven below
// zero gives 0, and so does having no weapon.
float GUnitCreature::GetAttackRange() {
    const GCreatureWeapon* weapon = CurrentWeapon();
    if (!weapon) return 0.0f;
    const float height = Elevation + Hover - Map->GetGroundLevel(x, y);
    const float range = (height * RangeHeightBonus / 132.0f + 1.0f) * weapon->Range;
    return range > 0.0f ? range : 0.0f;
}

// Action.targetId also holds the striker during the reactions that OnHit starts, so an id alone
// does not mean an attack. The kind of the action is tested first.
GUnitBI* GUnitCreature::GetAttackTarget() {
    if (!(Action.Type() & A::AttackKinds)) return nullptr;
    return FindUnit(*Map, Action.targetId);
}

// A target with no hit points left is lost, unless bit 0 of TargetIncludeSubTypes is set in this
// creature's template and the target carries FlaggedTarget. Both are needed to go on attacking it.
bool GUnitCreature::IsLost(const GUnitBI& target) const {
    if (target.HitPoints > 0) return false;
    return !((BITemplate().TargetIncludeSubTypes & 1u) && (target.Flags & GUnitBIFlags::FlaggedTarget));
}

bool GUnitCreature::CanReachTargetFrom(const GMapLocation& location, GUnitBI& target) {
    return CanReachTargetFrom(location, target, GetAttackRange());
}

bool GUnitCreature::CanReachTargetFrom(const GMapLocation& location, GUnitBI& target, float range) {
    return ReachFrom(location, range).Reaches(target);
}

// The reach is the larger of the collision radius and the range, plus a quarter of RunSpeed, all
// scaled by size. Radius 20, range 100, RunSpeed 40 and scale 1.5 give (100 + 10) * 1.5 = 165.
// GetAttackPosition and IsReadyToAttackFrom repeat this formula, so a change here must be made
// there as well, or a creature may walk to a place it cannot strike from.
GReach GUnitCreature::ReachFrom(const GMapLocation& location, float range) const {
    GReach reach;
    reach.from = location;
    reach.reach = (std::max(UnitTemplate().CollisionRadius, range) + RunSpeed * 0.25f) * SizeOf(*this);
    reach.anyLevel = range > RangedReach;
    return reach;
}

// Finds where to stand, trying three ways in order: the nearest attach point on the target, a
// place around it for ranged weapons, and a place next to it for the others. A template with
// attach points for this target never gets as far as the searches. Callers must use out only when
// the result is true, since the ranged search writes to it before it knows the outcome.
bool GUnitCreature::GetAttackPosition(const GMapLocation& from, GUnitBI& target, bool ordered,
                                      GMapLocation& out) {
    GAttachPoints points;
    if (CreatureTemplate().GetAttackAttachPoints(*target.Template, points) && !points.empty()) {
        const float c = target.Forward2d[0];
        const float d = target.Forward2d[1];
        const float sx = target.Scale[0];
        const float sy = target.Scale[1];
        const GUnitObjectTemplate& tt = target.UnitTemplate();
        const float ox = tt.CollisionOffset[0];
        const float oy = tt.CollisionOffset[1];
        float best = 0.0f;
        bool found = false;
        for (const auto& [px, py] : points) {
            // The collision offset is added to the point, each axis is scaled, and the sum is
            // turned by the target's facing. A target at (100, 100) facing (0, 1) with scale 2 and
            // a summed point of (10, 0) gives (100, 120).
            const float wx = target.x + sx * c * (ox + px) - sy * d * (oy + py);
            const float wy = target.y + sx * d * (ox + px) + sy * c * (oy + py);
            const float d2 = (wx - from.x) * (wx - from.x) + (wy - from.y) * (wy - from.y);
            // The first point is taken whatever its distance, and a later one must be strictly
            // nearer, so on a tie the earlier point stays.
            if (found && !(d2 < best)) continue;
            best = d2;
            found = true;
            out = {wx, wy, target.MapLevel};
        }
        return true;
    }
    const float range = GetAttackRange();
    if (range >= RangedReach) {
        const float reach =
            (std::max(UnitTemplate().CollisionRadius, range) + RunSpeed * 0.25f) * SizeOf(*this);
        // The search gets the target's own scaled radius and this creature's reach as its two
        // distances, so the place it looks for is tied to the same reach that later decides
        // whether a strike can start.
        const float inner = SizeOf(target) * target.UnitTemplate().CollisionRadius;
        out = target.Location();
        if (Map->Searches().FindPlaceAroundTarget(*this, ordered ? 1 : 0, from, out, inner, reach))
            return true;
        // When nothing is found from the creature's own walk level, the search is repeated as if
        // it stood on the other one: level 0 becomes 1, and any other level becomes 0.
        GMapLocation other = from;
        other.walkLevel = from.walkLevel == 0 ? 1 : 0;
        // Set again so that the second search starts from the target's location, whatever the
        // first one left in out.
        out = target.Location();
        return Map->Searches().FindPlaceAroundTarget(*this, ordered ? 1 : 0, other, out, inner, reach);
    }
    return target.FindPlaceNear(*this, from, ordered ? 1 : 0, out);
}

// Ranged is decided here with the same threshold as in GetAttackPosition, a range of 128 or more.
// The two must agree for the ring to match the position the creature then asks for.
GAttackRingAsker GUnitCreature::AttackRingAsker() {
    GAttackRingAsker asker;
    asker.range = GetAttackRange();
    asker.ranged = asker.range >= RangedReach;
    asker.place = RingAskerFor(*Map, *this);
    return asker;
}

// The same test that opens GetAttackPosition: true means the creature will stand at an attach
// point of such a target and not at a searched place.
bool GUnitCreature::AttachesTo(const GMapObjectBaseTemplate& target) {
    GAttachPoints points;
    return CreatureTemplate().GetAttackAttachPoints(target, points) && !points.empty();
}

// The position is worked out from where the creature stands now, and location is then compared
// with it. The bound is on the squared distance: an offset of (1, 0.9) gives 1.81 and passes,
// while (1, 1) gives 2 and fails.
bool GUnitCreature::IsAtAttackPosition(bool ordered, const GMapLocation& location, GUnitBI& target) {
    GMapLocation position;
    if (!GetAttackPosition(Location(), target, ordered, position)) return false;
    if (location.walkLevel != position.walkLevel) return false;
    const float dx = location.x - position.x;
    const float dy = location.y - position.y;
    return dx * dx + dy * dy < 2.0f;
}

// Being within reach is enough on the target's own level, or on any level with a range above 128.
// Otherwise the creature must stand at its attack position, which is how targets with attach
// points or on another level are still accepted.
bool GUnitCreature::IsReadyToAttackFrom(const GMapLocation& location, GUnitBI& target) {
    const float range = GetAttackRange();
    if (location.walkLevel == target.MapLevel || range > RangedReach) {
        const float reach =
            (std::max(UnitTemplate().CollisionRadius, range) + RunSpeed * 0.25f) * SizeOf(*this);
        if (target.InsideCircle(location.x, location.y, reach)) return true;
    }
    return IsAtAttackPosition(true, location, target);
}

// Common start of the attack and the ready stance. The action, target, facing and destination are
// all set before the script handler runs, so the handler sees the new state. The result is that of
// the handler call, and StepChase goes idle when it is false.
bool GUnitCreature::BeginAttackKind(LuaState& state, uint32_t kind, GUnitBI& target,
                                    const GMapLocation& location, bool ordered) {
    if (!CanAttack()) return false;
    SetActionType(kind);
    // StepChase, OnAttackEnd and OnHit pass Action.location itself as the argument, so anything
    // that changes that field before this line also changes location.
    Action.location = location;
    Action.SetTarget(*Map, &target);
    FaceTowards(target.x, target.y);
    // The creature strikes from where it stands: the rest of the path is dropped and its
    // destination is moved to its own location.
    Path.clear();
    destination_->SetLocation(*Map, Location(), *this);
    SetOrdered(ordered);
    const bool ready = kind == A::AttackReady;
    CLuaObjectRef& handler =
        CreatureTemplate().Handler(ready ? GCreatureEvent::OnAttackReady : GCreatureEvent::OnAttack);
    return CallAnimatedEventHandlerWithObject(state, ready ? "OnAttackReady" : "OnAttack", handler, &target);
}

bool GUnitCreature::BeginAttack(LuaState& state, GUnitBI& target, const GMapLocation& location,
                                bool ordered) {
    return BeginAttackKind(state, A::Attacking, target, location, ordered);
}

bool GUnitCreature::BeginAttackReady(LuaState& state, GUnitBI& target, const GMapLocation& location,
                                     bool ordered) {
    return BeginAttackKind(state, A::AttackReady, target, location, ordered);
}

// Against another creature a roll decides whether it strikes at once or takes the ready stance
// first; against anything else it strikes at once.
bool GUnitCreature::StartAttack(LuaState& state, GUnitBI& target, const GMapLocation& location,
                                bool ordered) {
    if (!CanAttack()) return false;
    if (const GUnitCreature* enemy = target.As<GUnitCreature>()) {
        // With Initiative 5 against 3 the bound is 3 + 16 = 19: a random 13 makes 18 and means the
        // ready stance, a 14 makes 19 and attacks. The sums are 64-bit so that extreme Initiative
        // values cannot overflow.
        const int64_t roll = int64_t{RandomIntInRange(Random, 0, 31)} + Initiative;
        if (roll < int64_t{enemy->Initiative} + 16) return BeginAttackReady(state, target, location, ordered);
    }
    return BeginAttack(state, target, location, ordered);
}

// An order on the unit already targeted returns true at once and changes nothing, so repeated
// clicks do not restart the attack. Dead or garrisoned creatures refuse.
bool GUnitCreature::AttackUnit(LuaState& state, GUnitBI& target, bool charge, bool hold) {
    if (HitPoints <= 0 || (Flags & GMapObjectFlags::Garrisoned)) return false;
    if (target.ID == Action.targetId) return true;
    if (IsReadyToAttackFrom(Location(), target)) {
        if (!StartAttack(state, target, NoLocation, false)) return false;
    } else {
        GMapLocation position;
        if (!GetAttackPosition(Location(), target, true, position)) return false;
        if (!MoveToAttack(state, target, position, true, charge)) return false;
    }
    // This must come after the move has started, because MoveToAttack sets AutoTargetPause to 0.
    if (hold) AutoTargetPause = HoldPause;
    return true;
}

bool GUnitCreature::MoveToAttack(LuaState& state, GUnitBI& target, const GMapLocation& location, bool ordered,
                                 bool charge) {
    const bool pathLocked = (Flags & GMapObjectFlags::PathLock) != 0;
    // A charge needs run speed, fatigue left and no path lock. When one of them is missing the
    // move falls back to walking, which the path lock also forbids.
    const bool charging = charge && RunSpeed > 0.0f && Fatigue > 0.0f && !pathLocked;
    if (!engine_settings->unitAIEnabled) return false;
    if (!charging && (WalkSpeed <= 0.0f || pathLocked)) return false;
    GMapLocation goal = location;
    GMapLocation kept = location;
    // No position was given. A solid target that is not a creature gets a free place near it,
    // which is kept in the action. For the rest the path leads to the target's present location
    // but NoLocation is kept, so a later resume aims at wherever the target is by then.
    if (location.walkLevel < 0) {
        if (!target.Is(GObjectKind::Creature) && (target.Flags & GMapObjectFlags::HasCollision)) {
            if (!target.FindPlaceNear(*this, Location(), ordered ? 1 : 0, goal)) return false;
            kept = goal;
        } else {
            goal = target.Location();
            kept = NoLocation;
        }
    }
    if (!FindPathTo(goal, ordered)) return false;
    // Without an order the creature only follows a path shorter than 1.5 times its View: with a
    // View of 400, a path of 599 is accepted and one of 600 refused. A creature without collision
    // has a one-point path, whose length counts as 0.
    if (!ordered) {
        float length = 0.0f;
        for (size_t i = 1; i < Path.size(); ++i)
            length += std::sqrt((Path[i].x - Path[i - 1].x) * (Path[i].x - Path[i - 1].x) +
                                (Path[i].y - Path[i - 1].y) * (Path[i].y - Path[i - 1].y));
        if (!(length < 1.5f * View)) return false;
    }
    FormationID = 0;
    AutoTargetPause = 0;
    SetOrdered(ordered);
    SetActionType(charging ? A::Charge : A::WalkToAttack);
    Action.location = kept;
    Action.SetTarget(*Map, &target);
    GUnitCreatureTemplate& t = CreatureTemplate();
    if (charging)
        CallAnimatedEventHandlerWithObject(state, "OnCharge", t.Handler(GCreatureEvent::OnCharge), &target);
    else
        CallAnimatedEventHandlerWithObject(state, "OnWalk", t.Handler(GCreatureEvent::OnWalk), &target);
    return true;
}

// A click script in the template replaces the built-in order. Otherwise flag asks for a charge,
// and the order holds the creature to this target.
bool GUnitCreature::ClickOnUnit(LuaState& state, GMapObjectBase* other, bool flag) {
    GUnitBI* unit = other ? other->As<GUnitBI>() : nullptr;
    if (!unit) return false;
    if (!BITemplate().ClickOnUnit.IsEmpty()) return GUnitBI::ClickOnUnit(state, other, flag);
    return AttackUnit(state, *unit, flag, true);
}

// Starts the stored combat action again through its usual entry method. Location and order flag
// are copied first because those methods overwrite both. False means the target is gone, the start
// was refused or the action is not one of combat.
bool GUnitCreature::ResumeCombat(LuaState& state) {
    GUnitBI* target = FindUnit(*Map, Action.targetId);
    const GMapLocation where = Action.location;
    const bool ordered = (Flags & GCreatureFlags::Ordered) != 0;
    switch (Action.Type()) {
    case A::WalkToAttack:
    case A::Charge:
        return target && MoveToAttack(state, *target, where, ordered, Action.Type() == A::Charge);
    case A::Attacking:
        return target && BeginAttack(state, *target, where, ordered);
    case A::AttackReady:
        return target && BeginAttackReady(state, *target, where, ordered);
    default:
        return false;
    }
}

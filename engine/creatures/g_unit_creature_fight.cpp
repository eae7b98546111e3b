// The creature's combat steps: the chase to its target, the attack cycle with its strikes on the
// animation's events, the reaction to being struck and its end, and the end of an attack cycle.
#include "creatures/creature_projectile_launch.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "raster/g_animation.h"
#include "script/state.h"

#include <algorithm>

namespace {

namespace A = GCreatureActionType;

// Animation events that strike: id 1 a strike of kind 1, id 4 (only without id 1) of kind 2.
constexpr uint32_t StrikeEvent = 1;
constexpr uint32_t SecondStrikeEvent = 4;

// The walk level of -1 marks it as no position, as NoLocation does for attacks; the coordinates
// are not meant to be used.
const GMapLocation NoReactionLocation{0.0f, 0.0f, -1};

bool Ordered(const GUnitCreature& c) {
    return (c.Flags & GCreatureFlags::Ordered) != 0;
}

} // namespace

// One step of walking or charging at a target. It returns false only when the creature simply
// walked on; every other way out returns true, after the action was changed or ended.
bool GUnitCreature::StepChase(LuaState& state, uint32_t sceneIndex) {
    GUnitBI* target = FindUnit(*Map, Action.targetId);
    if (SeekTarget(state, target)) return true;
    const uint32_t kind = Action.Type();
    SpendRunFatigue(state);
    // Spending fatigue can change the action. The rest of this step belongs to the old one and
    // must not run then.
    if (Action.Type() != kind) return true;
    if (!target || IsLost(*target)) {
        Idle(state);
        return true;
    }
    const bool ordered = Ordered(*this);
    const bool creature = target->Is(GObjectKind::Creature);
    // A creature can move away, so it is attacked as soon as it comes within reach. Other targets
    // are attacked only on arrival at the chosen position, checked further down.
    if (creature && CanReachTargetFrom(Location(), *target)) {
        if (!StartAttack(state, *target, Action.location, ordered)) Idle(state);
        return true;
    }
    // The permission is used up even when the old goal proves good enough. A new path is sought
    // only if the target can no longer be reached from the goal and the creature does not already
    // stand at its attack position.
    if (MayRepathThisStep) {
        MayRepathThisStep = false;
        if (!CanReachTargetFrom(Action.location, *target) &&
            !IsAtAttackPosition(ordered, Location(), *target)) {
            GMapLocation position;
            if (!GetAttackPosition(Location(), *target, ordered, position)) {
                Idle(state);
                return true;
            }
            Action.location = position;
            if (!FindPathTo(position, ordered)) {
                Idle(state);
                return true;
            }
        }
    }
    if (Walk(WalkSpeed)) {
        FaceTowards(PositionEnd[0], PositionEnd[1]);
        EndStep(sceneIndex);
        AnimationPosition += 0.25f;
        AdvanceActionAnimation();
        return false;
    }
    bool arrived = false;
    // Walking has stopped. For a creature the reach is tested again from the present place; for
    // other targets the creature must be on the goal's level and within a squared distance of 2,
    // the bound that IsAtAttackPosition uses.
    if (creature) {
        arrived = CanReachTargetFrom(Location(), *target);
    } else if (Action.location.walkLevel == MapLevel) {
        const float dx = Action.location.x - x;
        const float dy = Action.location.y - y;
        arrived = dx * dx + dy * dy < 2.0f;
    }
    if (arrived) {
        if (!StartAttack(state, *target, Action.location, ordered)) Idle(state);
    } else if (!Path.empty()) {
        Stuck(state);
    } else {
        Idle(state);
    }
    return true;
}

// Plays the attack or ready animation a quarter at a time, strikes on its events and hands over to
// OnAttackEnd when the cycle is complete. If the target no longer exists, the cycle still plays to
// its end without striking.
void GUnitCreature::StepAttack(LuaState& state, uint32_t sceneIndex) {
    EndStep(sceneIndex);
    if (!CurAnimation) {
        Idle(state);
        return;
    }
    GUnitBI* target = FindUnit(*Map, Action.targetId);
    if (target) {
        if (IsLost(*target) ||
            (target->Is(GObjectKind::Creature) && !CanReachTargetFrom(Location(), *target))) {
            // The old target is dropped by passing null, so another one is sought before the
            // creature gives up.
            if (!SeekTarget(state, nullptr)) Idle(state);
            return;
        }
        // Events are looked up in the stretch about to be played, for example from 2.5 to 2.75.
        // The position then advances by the same 0.25, so consecutive steps neither skip nor
        // repeat a stretch.
        const float from = AnimationPosition;
        const float to = from + 0.25f;
        if (CurAnimation->CountEvents(StrikeEvent, from, to) != 0)
            AttemptWeaponStrike(*target, 1);
        else if (CurAnimation->CountEvents(SecondStrikeEvent, from, to) != 0)
            AttemptWeaponStrike(*target, 2);
    }
    // A cycle lasts AnimationLoop times the animation's length: 2 loops of length 1.5 end at
    // position 3. A new target found at this moment takes precedence over OnAttackEnd.
    if (AnimationPosition >= static_cast<float>(AnimationLoop) * CurAnimation->length) {
        if (!SeekTarget(state, target)) {
            AnimationPosition = 0.0f;
            OnAttackEnd(state, target, Action.Type() == A::AttackReady);
        }
    } else {
        AnimationPosition += 0.25f;
    }
    AnimationPosition = std::min(AnimationPosition, AnimationEnd);
}

// A script handler takes over the end of the cycle completely. Without one, attack and ready
// stance alternate, keeping location and order flag, until the target is lost.
void GUnitCreature::OnAttackEnd(LuaState& state, GUnitBI* target, bool ready) {
    CLuaObjectRef& handler = CreatureTemplate().Handler(GCreatureEvent::OnAttackEnd);
    if (!handler.IsEmpty()) {
        CallOnAttackEnd(handler, target, ready);
        return;
    }
    if (!target || IsLost(*target)) {
        Idle(state);
        return;
    }
    if (ready)
        BeginAttack(state, *target, Action.location, Ordered(*this));
    else
        BeginAttackReady(state, *target, Action.location, Ordered(*this));
}

void GUnitCreature::AttemptWeaponStrike(GUnitBI& target, int32_t hitKind) {
    if (IsLost(target)) return;
    GUnitCreatureTemplate& t = CreatureTemplate();
    if (GCreatureWeapon* weapon = CurrentWeapon()) {
        // A negative CurWeapon turns into a huge index here and so fails the size check, which
        // leaves entry null.
        const size_t index = static_cast<size_t>(CurWeapon);
        GCreatureWeaponTemplate* entry = index < t.Weapons.size() ? &t.Weapons[index] : nullptr;
        const bool handled = entry && !entry->OnStrike.IsEmpty();
        // A projectile is launched only when the weapon's template entry has no OnStrike script;
        // with a script, the strike is left to it. A weapon without an entry strikes with an empty
        // handler.
        if (weapon->ProjectileTemplate && !handled) {
            LaunchCreatureProjectile(*this, *weapon, target);
        } else if (entry) {
            weapon->OnAttemptStrike(entry->OnStrike, *this, target, hitKind);
        } else {
            CLuaObjectRef none;
            weapon->OnAttemptStrike(none, *this, target, hitKind);
        }
    }
    // Experience is granted for the attempt, whatever comes of the strike.
    Experience += t.ExperienceGainedPerStrike;
}

void GUnitCreature::OnHit(GUnitBI* attacker, bool hit, int32_t hitKind) {
    LuaState* state = LuaEngineMainState;
    if (!state || HitPoints <= 0) return;
    // Only an attacking, ready or idle creature reacts. Moves are not interrupted, and a reaction
    // under way is not restarted, so PrevAction never receives a reaction here.
    if (!(Action.Type() & (A::Attacking | A::AttackReady | A::Idle))) return;
    GUnitCreatureTemplate& t = CreatureTemplate();
    const auto react = [&](uint32_t kind, GCreatureEvent event, const char* name) {
        CLuaObjectRef& handler = t.Handler(event);
        // Without a handler the creature must keep its current action, so this comes before
        // anything is saved or reset. Below, the action is saved before ResetAction, since
        // StepReaction goes back to it.
        if (handler.IsEmpty()) return;
        PrevAction.CopyFrom(*Map, Action);
        ResetAction(kind);
        Action.location = NoReactionLocation;
        Action.SetTarget(*Map, attacker);
        CallAnimatedEventHandlerWithNumber(*state, name, handler, hitKind);
    };
    if (hit) {
        react(A::Wound, GCreatureEvent::OnWound, "OnWound");
        return;
    }
    // A blocked strike from the unit it is already fighting can be answered at once. With Parry 4
    // against CounterParry 2 the sum must exceed 31, so a random 28 succeeds and 27 fails. An
    // attacker that is not a creature counts as 0.
    if (attacker && attacker->ID == Action.targetId && CanAttack()) {
        const GUnitCreature* striker = attacker->As<GUnitCreature>();
        const int64_t counterParry = striker ? striker->CounterParry : 0;
        const int64_t roll = int64_t{RandomIntInRange(Random, 0, 31)} + Parry;
        if (roll > counterParry + 29) {
            BeginAttack(*state, *attacker, Action.location, false);
            return;
        }
    }
    react(A::Defend, GCreatureEvent::OnDefend, "OnDefend");
}

// Plays the wound or defend animation. At its end the creature takes a new target if it finds one,
// else strikes back, else resumes what it did before.
void GUnitCreature::StepReaction(LuaState& state, uint32_t sceneIndex) {
    EndStep(sceneIndex);
    AnimationPosition += 0.25f;
    if (!CurAnimation) return;
    if (AnimationPosition > AnimationEnd) {
        AnimationPosition = AnimationEnd;
        return;
    }
    if (AnimationPosition < static_cast<float>(AnimationLoop) * CurAnimation->length) return;
    AnimationPosition = 0.0f;
    GUnitBI* striker = FindUnit(*Map, Action.targetId);
    if (SeekTarget(state, striker)) return;
    const GUnitCreature* strikingCreature = striker ? striker->As<GUnitCreature>() : nullptr;
    // Striking back needs a striker that is still attacking this creature. If it was itself
    // attacking before the blow, that attack is resumed instead, with its own target and location.
    if (CanAttack() && strikingCreature && strikingCreature->IsAttackingUnit(*this) &&
        PrevAction.Type() != A::Attacking) {
        BeginAttack(state, *striker, NoReactionLocation, Ordered(*this));
        return;
    }
    // The saved action must be put back first, because ResumeAction works on the current one.
    TakeAction(PrevAction);
    ResumeAction(state);
}

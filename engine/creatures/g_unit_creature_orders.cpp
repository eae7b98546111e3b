// The creature's idle and stuck orders, running fatigue, facing and level-ups.
#include "creatures/g_unit_creature.h"

#include "creatures/g_unit_creature_template.h"
#include "map/g_creature_dest.h"

#include <algorithm>
#include <cmath>

// Makes the creature's own place both its destination and its step end, so no leftover step
// carries it on. A garrisoned creature is left untouched. OnIdle is called last, so an order the
// script gives from it is not wiped by the resets before it.
void GUnitCreature::Idle(LuaState& state) {
    if (Flags & GMapObjectFlags::Garrisoned) return;
    Path.clear();
    Flags &= ~GCreatureFlags::Ordered;
    AutoTargetPause = 0;
    ResetAction(GCreatureActionType::Idle);
    destination_->SetLocation(*Map, Location(), *this);
    SetPositionEnd(x, y);
    CallAnimatedEventHandler(state, "OnIdle", CreatureTemplate().Handler(GCreatureEvent::OnIdle));
}

void GUnitCreature::Stuck(LuaState& state) {
    if (Flags & GMapObjectFlags::Garrisoned) return;
    // A counted copy: each record naming the target counts once, so the count never drifts when the
    // creature returns to the previous action.
    PrevAction.CopyFrom(*Map, Action);
    // Has to follow the copy into PrevAction, from which StepStuck later takes the interrupted
    // action back.
    ResetAction(GCreatureActionType::Stuck);
    SetPositionEnd(x, y);
    PrevAnimation = CurAnimation;
    PrevAnimationPosition = AnimationPosition;
    CallAnimatedEventHandler(state, "OnStuck", CreatureTemplate().Handler(GCreatureEvent::OnStuck));
}

// Returns true only when a running kind was turned into its walking one; Dispatch then handles the
// creature again as a walker in the same step.
bool GUnitCreature::SpendRunFatigue(LuaState& state) {
    Fatigue = std::max(Fatigue - CreatureTemplate().FatigueUseRate * 0.25f, 0.0f);
    const bool pathLocked = (Flags & GMapObjectFlags::PathLock) != 0;
    if (RunSpeed > 0.0f && Fatigue > 0.0f && !pathLocked) return false;
    // A creature that cannot walk, or whose path is locked, keeps its running kind even with no
    // fatigue left.
    if (WalkSpeed <= 0.0f || pathLocked) return false;
    switch (Action.Type()) {
    case GCreatureActionType::Run:
        SetActionType(GCreatureActionType::Walk);
        break;
    case GCreatureActionType::RunKeepPause:
        SetActionType(GCreatureActionType::WalkKeepPause);
        break;
    case GCreatureActionType::Charge:
        SetActionType(GCreatureActionType::WalkToAttack);
        break;
    default:
        return false;
    }
    CallAnimatedEventHandler(state, "OnWalk", CreatureTemplate().Handler(GCreatureEvent::OnWalk));
    return true;
}

void GUnitCreature::RegainFatigue() {
    Fatigue = std::min(Fatigue + CreatureTemplate().FatigueRechargeRate * 0.25f, FatigueCap);
}

void GUnitCreature::FaceTowards(float px, float py) {
    const float dx = px - x;
    const float dy = py - y;
    // A point on the creature itself gives no direction, and dividing by its zero length would put
    // NaN into the facing.
    if (dx == 0.0f && dy == 0.0f) return;
    const float length = std::sqrt(dx * dx + dy * dy);
    Forward2d = {dx / length, dy / length};
    Forward = {Forward2d[0], Forward2d[1], 0.0f};
}

void GUnitCreature::CheckLevelUp(LuaState& state) {
    // Widened before the multiplication so the product cannot overflow 32 bits. With a factor of
    // 100 at level 3 the cap is 300: 300 experience stays, 301 levels up.
    const int64_t cap = int64_t{CreatureTemplate().ExperienceCapFactor} * Level;
    if (Experience <= cap) return;
    // Called before the increment, so the script still sees the old Level. Experience then
    // restarts at 0 and any surplus is dropped, so one call gives at most one level.
    CallEventHandler(state, "OnLevelUp", CreatureTemplate().Handler(GCreatureEvent::OnLevelUp));
    ++Level;
    Experience = 0;
}

void GUnitCreature::StepStuck() {
    RegainFatigue();
    AnimationPosition += 0.25f;
    // The animation position doubles as the timer: counted from 0, the fourth call reaches 1.0 and
    // restores what Stuck set aside.
    if (AnimationPosition < 1.0f) return;
    CurAnimation = PrevAnimation;
    AnimationPosition = PrevAnimationPosition;
    // Counted again as the record takes it, so both records naming the target stay counted.
    TakeAction(PrevAction);
}

void GUnitCreature::StepPerform(LuaState& state) {
    AnimationPosition += 0.25f;
    // An AnimationLoop of 0 or less never ends here. The end must be passed, not just reached:
    // from 0 with an end of 1.0, the fifth call turns idle.
    if (AnimationLoop > 0 && AnimationPosition > AnimationEnd) Idle(state);
}

// The creature's step: heart beat, regeneration and level-ups, the dispatch on its action kind
// (at most three handlers a step), the sync hash and the re-filing of its cell; and the resumption
// of an interrupted action.
#include "creatures/g_unit_creature.h"

#include "base/engine_settings.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell_points.h"
#include "objects/g_object_id_index.h"
#include "script/state.h"

namespace {

namespace A = GCreatureActionType;

// A changed action is handled again in the same step, up to this many handlers in all.
constexpr int DispatchLimit = 3;

// The index that names an attacker's target; null for a creature that attacks nothing.
GObjectIDIndex* TargetIndex(const GUnitCreature& c) {
    return (c.Action.Type() & A::AttackKinds) ? c.Map->ObjectIndex() : nullptr;
}

} // namespace

void GUnitCreature::FetchStepLines() const {
    // The lines of the object every step reads besides the first (which the pass fetched): the cell
    // links, the animation, the heading, the hit point cap and resources, the shown flag, the
    // neighbour line, the level and weapons, the fatigue and the render steps.
    for (const void* line : {static_cast<const void*>(&ID), static_cast<const void*>(&AnimationPosition),
                             static_cast<const void*>(&Forward2d), static_cast<const void*>(&HitPointCap),
                             static_cast<const void*>(&ShownThisStep), static_cast<const void*>(&PositionEnd),
                             static_cast<const void*>(&Weapons), static_cast<const void*>(&RangeHeightBonus),
                             static_cast<const void*>(&RenderSteps[1].shown)})
        __builtin_prefetch(line);
}

void GUnitCreature::FetchStepReach() const {
    // The weapon of the attack range, the path and destination of the walk, and the entry that names
    // the target of an attack.
    if (static_cast<size_t>(CurWeapon) < Weapons.size())
        __builtin_prefetch(&Weapons[static_cast<size_t>(CurWeapon)]);
    // No fetch of a null pointer: the page walk for an address that maps nothing is slow.
    if (!Path.empty()) __builtin_prefetch(Path.data());
    if (destination_) __builtin_prefetch(destination_.get());
    if (const GObjectIDIndex* index = TargetIndex(*this)) index->FetchEntry(Action.targetId);
}

bool GUnitCreature::Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) {
    // The target of an attack, whose entry the pass fetched, starts loading behind the work before its
    // first read.
    if (const GObjectIDIndex* index = TargetIndex(*this))
        if (const GMapObjectBase* target = index->Find(Action.targetId)) __builtin_prefetch(target);
    BeatAndDecayResources(phase);
    if (x != PositionEnd[0] || y != PositionEnd[1]) {
        x = PositionEnd[0];
        y = PositionEnd[1];
        RefreshCreatureRecord(*this);
        // Where the unit services place a creature by where it stands, its neighbour filing moves.
        Map->RefileCreature(*this);
    }
    RegenerateAndDecay(sceneIndex);
    SearchedThisStep = !phase.every8;
    MayRepathThisStep = phase.every20;
    if (LuaState* state = LuaEngineMainState) {
        CheckLevelUp(*state);
        for (int n = 0; n < DispatchLimit && Dispatch(*state, sceneIndex); ++n) {
        }
    }
    if (AutoTargetPause != 0) --AutoTargetPause;
    UpdateElevation();
    HideGarrisonedFromView(sceneIndex);
    syncHash = MixSyncHash(syncHash);
    return TrackMove(x, y);
}

void GUnitCreature::EndStep(uint32_t sceneIndex) {
    Separate();
    SyncRenderTwin(sceneIndex);
}

bool GUnitCreature::Dispatch(LuaState& state, uint32_t sceneIndex) {
    GUnitCreatureTemplate& t = CreatureTemplate();
    const uint32_t kind = Action.Type();
    switch (kind) {
    case A::Idle:
        if (SeekTarget(state, nullptr)) return true;
        EndStep(sceneIndex);
        RegainFatigue();
        AnimationPosition += 0.25f;
        if (AdvanceActionAnimation() && engine_settings->unitAIEnabled)
            CallAnimatedEventHandler(state, "OnIdle", t.Handler(GCreatureEvent::OnIdle));
        return false;
    case A::Walk:
    case A::WalkKeepPause:
        if (SeekTarget(state, nullptr)) return true;
        MoveStep(state, WalkSpeed);
        break;
    case A::Run:
    case A::RunKeepPause:
        if (SeekTarget(state, nullptr) || SpendRunFatigue(state)) return true;
        MoveStep(state, RunSpeed);
        break;
    case A::WalkToAttack:
    case A::Charge:
        return StepChase(state, sceneIndex);
    case A::Attacking:
    case A::AttackReady:
        StepAttack(state, sceneIndex);
        return false;
    case A::Defend:
    case A::Wound:
        StepReaction(state, sceneIndex);
        return false;
    case A::Perform:
        EndStep(sceneIndex);
        StepPerform(state);
        return false;
    case A::Stuck:
        EndStep(sceneIndex);
        StepStuck();
        return false;
    default:
        return false;
    }
    // A move that stopped (stuck or idle) is handled as its new kind.
    if (Action.Type() != kind) return true;
    EndStep(sceneIndex);
    AnimationPosition += 0.25f;
    AdvanceActionAnimation();
    return false;
}

void GUnitCreature::ResumeAction(LuaState& state) {
    const GMapLocation where = Action.location;
    const bool ordered = (Flags & GCreatureFlags::Ordered) != 0;
    bool resumed = true;
    switch (Action.Type()) {
    case A::Walk:
    case A::Run:
        resumed = WalkOrRunTo(state, where, ordered, Action.Type() == A::Run);
        break;
    case A::WalkKeepPause:
    case A::RunKeepPause:
        resumed = WalkOrRunToKeepPause(state, where, ordered, Action.Type() == A::RunKeepPause);
        break;
    case A::Defend:
    case A::Wound:
    case A::Stuck:
        return;
    default:
        resumed = ResumeCombat(state);
        break;
    }
    if (!resumed) Idle(state);
}

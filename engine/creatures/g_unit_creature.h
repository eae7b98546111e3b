// GUnitCreature: the unit that walks, runs and fights: its action records, movement values, fatigue,
// experience, stance, weapons, destination disc and path, its creation and removal, and its save
// and dump lines.
#pragma once

#include "creatures/g_creature_action.h"
#include "creatures/g_creature_weapon.h"
#include "creatures/weapon_slots.h"
#include "map/g_place_ring.h"
#include "path/path_search_types.h"
#include "units/g_unit_bi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class GUnitCreatureTemplate;

// What a creature hands its render twin for one step: whether it is shown, where the twin moves
// from and to over the step, and the facing it turns from and to. Kept in the creature, one per
// scene slot, for the render side to read.
struct GCreatureRenderStep {
    bool shown = false;
    std::array<float, 3> from{};
    std::array<float, 3> to{};
    std::array<float, 2> facingFrom{1.0f, 0.0f};
    std::array<float, 2> facingTo{1.0f, 0.0f};
};
struct GCreatureDest;

namespace GCreatureFlags {
constexpr uint32_t Taskable = 0x1000;
// The current movement or attack came from an order.
constexpr uint32_t Ordered = 0x2000;
} // namespace GCreatureFlags

// What GUnitCreature::IsAttackRingTaken reads of the attacker, made once for the tests of one search:
// its attack range (and whether it is a ranged attacker's, which asks no ring), what the ring question
// reads of it, and the answer for the last target template asked whether attach points place the
// attacker.
struct GAttackRingAsker {
    float range = 0.0f;
    bool ranged = false;
    GRingAsker place;
    const GMapObjectBaseTemplate* attachedFor = nullptr;
    bool attached = false;
};

// What GUnitCreature::CanReachTargetFrom reads of the attacker, for one place and attack range: a
// caller that tests many targets makes it once (ReachFrom).
struct GReach {
    GMapLocation from;
    // The radius of the circle around `from` that a target's footprint must enter.
    float reach = 0.0f;
    // A ranged weapon also strikes targets on the other walk level.
    bool anyLevel = false;

    // The circle first: a target search asks this of every candidate, the circle refuses nearly all of
    // them, and it reads what the search has just read of each; the walk level lies on another line.
    bool Reaches(const GUnitBI& target) const {
        return target.InsideCircle(from.x, from.y, reach) && (from.walkLevel == target.MapLevel || anyLevel);
    }
};

class GUnitCreature : public GUnitBI {
public:
    GUnitCreature(GAIMap& map, GUnitCreatureTemplate& objectTemplate, uint32_t id,
                  const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                  int32_t owner);
    ~GUnitCreature() override;

    // One step of the action machine; true when the creature left the world.
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void FetchStepLines() const override;
    void FetchStepReach() const override;
    void SetLocation(float x, float y, int32_t level) override;
    void PushToScript(LuaState& state) override;
    void OnRemoved() override;
    void OnCreated(LuaState& state, bool fresh) override;
    void DebugDump(std::ostream& out) override;
    void SaveKindScript(std::ostream& out, bool gameSave) override { SaveCreatureScript(out, gameSave); }
    void SetStance(int32_t stance) override { Stance = stance; }
    // True only while striking or standing ready at that unit.
    bool IsAttackingUnit(const GMapObjectBase& unit) const;
    bool IsAttacking() const override;
    GBattalion* GetBattalion() const override { return Battalion.get(); }
    // The owner's bit and the sub-type's bit, as path searches take them.
    uint64_t PathMask() const;
    // A struck creature's reaction: wound on a hit; counter-attack or defend on a miss.
    void OnHit(GUnitBI* attacker, bool hit, int32_t hitKind) override;
    // The template's "ClickOnUnit" handler when it has one, else an attack order on the unit.
    bool ClickOnUnit(LuaState& state, GMapObjectBase* other, bool flag) override;
    GVector3 GetMoveDirection() const override;
    // An order onto a place: the template's "ClickOnLocation" handler when it has one, else a walk.
    void ClickOnLocation(LuaState& state, const GMapLocation& location, bool run, uint32_t formationId);
    // True when fog of war hides the ground under the creature from the local view.
    bool IsHiddenByFog();
    // Where the current step's move ends.
    void GetMoveTarget(std::array<float, 2>& out) const { out = PositionEnd; }
    // Sets PositionEnd and files it in the map's creature neighbour index: every change of
    // PositionEnd goes through here, so the neighbour searches of the step see it.
    void SetPositionEnd(float endX, float endY);

    GUnitCreatureTemplate& CreatureTemplate() const;
    bool IsMoving() const { return (Action.Type() & GCreatureActionType::Moving) != 0; }
    // The present action's changes of kind (GCreatureAction's Reset, Set, SetType and CopyFrom), each
    // telling the map when the creature's neighbour marks changed.
    void ResetAction(uint32_t kind);
    void SetAction(uint32_t kind, const GMapLocation& where);
    void SetActionType(uint32_t kind);
    void TakeAction(const GCreatureAction& other);
    // The GNeighbourMarks its present action gives it.
    uint8_t NeighbourMarks() const override;
    int32_t* NeighbourEntryHolder() const override { return &neighbourEntry_; }
    // The weapon CurWeapon selects, or null when the index is outside the list.
    GCreatureWeapon* CurrentWeapon();
    GCreatureDest& Destination() { return *destination_; }
    void SaveCreatureScript(std::ostream& out, bool gameSave);

    // Stops: no path, no order, standing on its own destination; raises "OnIdle".
    void Idle(LuaState& state);
    // Pauses after a blocked path, remembering the action to return to; raises "OnStuck".
    void Stuck(LuaState& state);
    // Spends a step of running; true when the creature fell back from running to walking.
    bool SpendRunFatigue(LuaState& state);
    // Regains a step of rest, up to the cap.
    void RegainFatigue();
    // Turns the forward towards the point; no turn when the point is the position.
    void FaceTowards(float px, float py);
    // The path to the location: a straight waypoint without collision, else a search (kept when the
    // path already ends there). An ordered path through a garrisoning unit needs room in it.
    bool FindPathTo(const GMapLocation& location, bool ordered);
    // Walks, or runs when asked and able; false (nothing changed) when refused.
    bool WalkOrRunTo(LuaState& state, const GMapLocation& location, bool ordered, bool run);
    // The same in the kinds that keep the automatic-target pause.
    bool WalkOrRunToKeepPause(LuaState& state, const GMapLocation& location, bool ordered, bool run);
    // An order to walk: no automatic targets on the way.
    bool WalkTo(LuaState& state, const GMapLocation& location, bool run, uint32_t formationId);
    // An order to walk that picks targets on the way.
    bool WalkToAttackOnSight(LuaState& state, const GMapLocation& location, bool run);
    // Plays the animation of that number; a negative speed plays loops x |speed| seconds at normal
    // speed; a zero or NaN speed, or an unknown number, does nothing.
    void Perform(int32_t animation, int32_t loops, float speed);
    // A step of the current animation's position check; true when a loop completed.
    bool AdvanceActionAnimation();
    // The height a creature stands at: the walk-mesh height (leaving out its own mesh) or the terrain,
    // whichever is higher, on the ground; on a walk mesh the mesh, else the fallback.
    float GetStandingHeight(float px, float py, int32_t level, float fallback) const;
    // Decides whether the creature is shown and fills the render step of the scene slot; turns the
    // shown facing towards the forward at the template's turn speed while unit AI is on.
    void SyncRenderTwin(uint32_t sceneIndex);
    // One step of a stuck pause: rests, and after a second (animation position 1) takes back the
    // animation and the action it was in.
    void StepStuck();
    // One step of a performed animation; idles when a finite performance has played out.
    void StepPerform(LuaState& state);
    // Raises a level when the experience passes the template's cap for the current level.
    void CheckLevelUp(LuaState& state);
    // Gives the action record again as an order; a lost target or a refused order idles.
    void ResumeAction(LuaState& state);
    // A step along the path at the speed, facing where it goes; stuck (path left) or idle when it
    // could not move.
    bool MoveStep(LuaState& state, float speed);
    // Plans the step's move along the path into PositionEnd: teleports and garrison entries on the
    // way, slowed behind moving creatures ahead; false when nothing moved.
    bool Walk(float speed);
    // Pushes PositionEnd away from the fighting and stuck creatures around it.
    void Separate();

    // Combat. The template's "OnAttack" handler and a weapon at CurWeapon allow attacking.
    bool CanAttack();
    // The current weapon's range, lengthened by the height above the ground; 0 without a weapon.
    float GetAttackRange();
    // The unit an attack-kind action aims at while it exists.
    GUnitBI* GetAttackTarget();
    // Dead, unless the template may still target flagged units and the target is flagged.
    bool IsLost(const GUnitBI& target) const;
    bool CanReachTargetFrom(const GMapLocation& location, GUnitBI& target);
    // The same with the attack range given.
    bool CanReachTargetFrom(const GMapLocation& location, GUnitBI& target, float range);
    // What CanReachTargetFrom(location, target, range) asks of every target.
    GReach ReachFrom(const GMapLocation& location, float range) const;
    // Where to stand to strike: the nearest attach point, a place in range around a ranged target,
    // or a place near the target.
    bool GetAttackPosition(const GMapLocation& from, GUnitBI& target, bool ordered, GMapLocation& out);
    // True only when GetAttackPosition from `from` surely finds nothing: a melee attacker without
    // attach points looks for a place on one ring around the target, and that ring is taken. `asker`
    // holds what the test reads of the creature, made by AttackRingAsker for the tests of one search.
    // Defined with the seek, its only caller, which asks it of hundreds of targets.
    bool IsAttackRingTaken(const GMapLocation& from, GUnitBI& target, GAttackRingAsker& asker);
    GAttackRingAsker AttackRingAsker();
    // Whether attach points of the target's template place the creature when it attacks one.
    bool AttachesTo(const GMapObjectBaseTemplate& target);
    bool IsAtAttackPosition(bool ordered, const GMapLocation& location, GUnitBI& target);
    bool IsReadyToAttackFrom(const GMapLocation& location, GUnitBI& target);
    // Strikes or stands ready, as the initiative roll against a creature decides.
    bool StartAttack(LuaState& state, GUnitBI& target, const GMapLocation& location, bool ordered);
    bool BeginAttack(LuaState& state, GUnitBI& target, const GMapLocation& location, bool ordered);
    bool BeginAttackReady(LuaState& state, GUnitBI& target, const GMapLocation& location, bool ordered);
    // An attack order: strike at once when in reach, else walk or charge to the attack position.
    bool AttackUnit(LuaState& state, GUnitBI& target, bool charge, bool hold);
    bool MoveToAttack(LuaState& state, GUnitBI& target, const GMapLocation& location, bool ordered,
                      bool charge);
    // One strike of the current weapon at the target; every strike gains experience.
    void AttemptWeaponStrike(GUnitBI& target, int32_t hitKind);
    // The end of an attack cycle: the template's handler, else the switch between strike and ready.
    void OnAttackEnd(LuaState& state, GUnitBI* target, bool ready);
    // Looks for a target by the stance, at most once a step; true when it started an attack or a
    // move towards one.
    bool SeekTarget(LuaState& state, GUnitBI* current);

    // What the neighbour searches and the crowd test read of every creature near share one cache
    // line: where its move ends (written through SetPositionEnd), its action and its speeds.
    alignas(64) std::array<float, 2> PositionEnd{0.0f, 0.0f};
    GCreaturePresentAction Action;
    float WalkSpeed = 0.0f;
    float RunSpeed = 0.0f;
    // The step flags the combat handling reads: whether this step's target search is spent, and
    // whether a chase may search a new path.
    bool SearchedThisStep = false;
    bool MayRepathThisStep = false;
    // The rest of what the creature's own step reads of it follows on two lines: the level-up test and
    // the automatic-target pause on the line above; the weapons and the path, fatigue and stance;
    // then the attack range's height bonus, the walk's destination disc and the render steps (whose
    // shown flags every step writes).
    int32_t Level = 1;
    int32_t Experience = 0;
    uint32_t AutoTargetPause = 0;
    std::vector<GCreatureWeapon> Weapons;
    std::vector<path_waypoint> Path;
    int32_t CurWeapon = 0;
    int32_t Stance = 0;
    float Fatigue = 0.0f;
    float FatigueCap = 0.0f;
    float RangeHeightBonus = 0.0f;

private:
    // The neighbour index's entry number (NeighbourEntryHolder), in the room before the destination,
    // which the walk reads before it moves PositionEnd.
    mutable int32_t neighbourEntry_ = -1;
    std::unique_ptr<GCreatureDest> destination_;

public:
    std::array<GCreatureRenderStep, 2> RenderSteps;
    std::array<float, 2> RenderFacing{1.0f, 0.0f};
    GCreatureAction PrevAction;
    uint32_t FormationID = 0;
    int32_t Agility = 0;
    int32_t Fortitude = 0;
    int32_t Will = 0;
    int32_t Initiative = 0;
    int32_t Parry = 0;
    int32_t CounterParry = 0;
    int32_t Skill = 0;
    // The keys of the Weapon values scripts hold for this creature's weapons.
    GWeaponSlots WeaponSlots;
    // The battalion the creature belongs to; every member holds one reference.
    std::shared_ptr<GBattalion> Battalion;

private:
    // Tells the map when the present action's kind changed the creature's neighbour marks.
    void ActionKindChanged(uint8_t marksBefore);
    // Runs the handler of the action kind; true when it changed the action (dispatch again).
    bool Dispatch(LuaState& state, uint32_t sceneIndex);
    // Idle's and Stuck's rest, Walk's and Run's move: the end shared by the handlers that keep the
    // action.
    void EndStep(uint32_t sceneIndex);
    // Jumps through a teleport waypoint the remaining distance reaches; false when none is reached.
    bool PassTeleport(float& remaining, GMapLocation& cur, uint32_t& ownerId);
    // The distance a step may cover behind the moving creatures ahead.
    float CrowdLimit(const GMapLocation& cur, float limit);
    // Moves the point along the path by the distance, counting the waypoints passed; false (the point
    // back at start, nothing passed) when the path's end is taken by a fighting or stuck creature.
    bool AdvanceAlongPath(const GMapLocation& start, GMapLocation& point, float distance, size_t& passed);

    // The step handlers of the combat kinds; true when the action changed (dispatch again).
    bool StepChase(LuaState& state, uint32_t sceneIndex);
    void StepAttack(LuaState& state, uint32_t sceneIndex);
    void StepReaction(LuaState& state, uint32_t sceneIndex);
    // Begins an attack kind: record, facing, no path, destination here, raises the event.
    bool BeginAttackKind(LuaState& state, uint32_t kind, GUnitBI& target, const GMapLocation& location,
                         bool ordered);
    // Re-issues a combat action; false when it could not be.
    bool ResumeCombat(LuaState& state);
    void SetOrdered(bool ordered);

    // Where the creature may stand for its size: its own cell or the nearest usable one nearby.
    bool NearestUsable(GMapLocation& location) const;
    bool WalkOrRunToKind(LuaState& state, const GMapLocation& location, bool ordered, bool run,
                         bool keepPause);
};

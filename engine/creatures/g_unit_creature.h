// GUnitCreature: the unit that walks, runs and fights: its action records, movement values, fatigue,
// experience, stance, weapons, destination disc and path, its creation and removal, and its save
// and dump lines.
#pragma once

#include "creatures/g_creature_action.h"
#include "creatures/g_creature_weapon.h"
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

class GUnitCreature : public GUnitBI {
public:
    GUnitCreature(GAIMap& map, GUnitCreatureTemplate& objectTemplate, uint32_t id,
                  const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                  int32_t owner);
    ~GUnitCreature() override;

    // One step of the action machine; true when the creature left the world.
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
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
    GVector3 GetMoveDirection() const override;
    // An order onto a place: the template's "ClickOnLocation" handler when it has one, else a walk.
    void ClickOnLocation(LuaState& state, const GMapLocation& location, bool run, uint32_t formationId);
    // True when fog of war hides the ground under the creature from the local view.
    bool IsHiddenByFog();
    // Where the current step's move ends.
    void GetMoveTarget(std::array<float, 2>& out) const { out = PositionEnd; }

    GUnitCreatureTemplate& CreatureTemplate() const;
    bool IsMoving() const { return (Action.type & GCreatureActionType::Moving) != 0; }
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

    // The step flags the combat handling reads: whether this step's target search is spent, and
    // whether a chase may search a new path.
    bool SearchedThisStep = false;
    bool MayRepathThisStep = false;

    std::array<float, 2> PositionEnd{0.0f, 0.0f};
    GCreatureAction Action;
    GCreatureAction PrevAction;
    float RangeHeightBonus = 0.0f;
    float WalkSpeed = 0.0f;
    float RunSpeed = 0.0f;
    uint32_t FormationID = 0;
    float Fatigue = 0.0f;
    float FatigueCap = 0.0f;
    int32_t Agility = 0;
    int32_t Fortitude = 0;
    int32_t Will = 0;
    int32_t Initiative = 0;
    int32_t Parry = 0;
    int32_t CounterParry = 0;
    int32_t Level = 1;
    int32_t Experience = 0;
    int32_t Stance = 0;
    int32_t CurWeapon = 0;
    int32_t Skill = 0;
    std::vector<GCreatureWeapon> Weapons;
    std::array<float, 2> RenderFacing{1.0f, 0.0f};
    std::vector<path_waypoint> Path;
    uint32_t AutoTargetPause = 0;
    std::array<GCreatureRenderStep, 2> RenderSteps;

private:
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

    // The owner's bit and the sub-type's bit, as path searches take them.
    uint64_t PathMask() const;
    // Where the creature may stand for its size: its own cell or the nearest usable one nearby.
    bool NearestUsable(GMapLocation& location) const;
    bool WalkOrRunToKind(LuaState& state, const GMapLocation& location, bool ordered, bool run,
                         bool keepPause);

    std::unique_ptr<GCreatureDest> destination_;
};

// The creature's move orders: finding a path, walking and running there, performing animations.
#include "creatures/g_unit_creature.h"

#include "base/engine_settings.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "path/gpathmap.h"
#include "raster/g_animation.h"

#include <cmath>
#include <numeric>

namespace {

float ScaleOf(const GUnitCreature& c) {
    return std::max(c.Scale[0], c.Scale[1]);
}

// Sums the called creatures over all slots. FindPathTo adds this to those already inside to see
// how much of the garrison is spoken for.
uint64_t CalledCount(const GUnitBI& unit) {
    uint64_t called = 0;
    for (const auto& entry : unit.GarrisonCalledSlots)
        called += entry.second;
    return called;
}

} // namespace

// One bit for the owner and one for the subtype, moved up by 9: owner 2 and subtype 3 set bits 2
// and 12, which is 4100. A subtype outside -9 to 54 adds no bit. Owner is shifted unchecked and
// must lie within 0 to 63.
uint64_t GUnitCreature::PathMask() const {
    const int32_t subTypeBit = Template->SubType + 9;
    const uint64_t subType = subTypeBit >= 0 && subTypeBit < 64 ? uint64_t{1} << subTypeBit : 0;
    return (uint64_t{1} << Owner) | subType;
}

// Moves location to a free spot wide enough for the creature's scaled pathing radius. Without a
// path map it is accepted as it is; on failure it stays unchanged.
bool GUnitCreature::NearestUsable(GMapLocation& location) const {
    const gpathmap* pathMap = Map->PathMap().get();
    if (!pathMap) return true;
    path_location at{location.x, location.y, location.walkLevel};
    if (!pathMap->find_nearest_free(at, ScaleOf(*this) * CreatureTemplate().PathingRadius, 1024.0f))
        return false;
    location = {at.x, at.y, at.level};
    return true;
}

bool GUnitCreature::FindPathTo(const GMapLocation& location, bool ordered) {
    // Without collision nothing can block the creature, so its path is a single straight leg to
    // the goal.
    if (!(Flags & GMapObjectFlags::HasCollision)) {
        Path.assign(1, path_waypoint{location.x, location.y, location.walkLevel});
        return true;
    }
    // A path that already ends at exactly this place is kept and no search is made. The garrison
    // check below still runs, since the teleporter may have filled up meanwhile.
    const bool samePlace = !Path.empty() && Path.back().x == location.x && Path.back().y == location.y &&
                           Path.back().level == location.walkLevel;
    if (!samePlace) {
        const gpathmap* pathMap = Map->PathMap().get();
        if (!pathMap) return false;
        const uint64_t mask = PathMask();
        // The path found is swapped in, and the old path's buffer kept for the next search of this
        // thread: a new path allocates only when it is longer than the buffers at hand.
        thread_local std::vector<path_waypoint> found;
        pathMap->find_path({x, y, MapLevel}, {location.x, location.y, location.walkLevel},
                           static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32), ordered ? 1 : 0,
                           found, ScaleOf(*this) * CreatureTemplate().PathingRadius);
        // A failed search leaves the old Path in place, because the swap comes after this test.
        if (found.empty()) return false;
        Path.swap(found);
    }
    if (Path.empty()) return false;
    // An ordered move through an owned teleporter needs room in its garrison. Only the first such
    // step on the path is looked at.
    if (ordered) {
        for (const path_waypoint& step : Path) {
            if (step.kind != path_step_teleport || step.teleporter_owner == 0) continue;
            GUnitBI* holder = FindUnit(*Map, step.teleporter_owner);
            if (!holder) return false;
            // A negative cap is raised to 0 before the cast; otherwise it would become a huge
            // unsigned number and never count as full.
            const uint64_t cap = static_cast<uint64_t>(std::max(holder->BITemplate().GarrisonManualCap, 0));
            if (holder->GarrisonList.size() >= cap) return false;
            // Makes room by sending away the farthest called creatures while any can go.
            while (holder->GarrisonList.size() + CalledCount(*holder) >= cap) {
                const uint64_t before = CalledCount(*holder);
                holder->ReleaseFarthestCalledCreature(ID);
                // Ends the loop when nobody was released, as it would otherwise never finish. With
                // a cap of 5, 3 inside and 2 called, one release brings the total to 4 and is
                // enough.
                if (CalledCount(*holder) == before) break;
            }
            break;
        }
    }
    // The destination is the path's real end, which need not be the place that was asked for.
    const path_waypoint& last = Path.back();
    destination_->SetLocation(*Map, {last.x, last.y, last.level}, *this);
    return true;
}

// Shared by the plain move and the one that keeps the pause. All refusals come before the handlers
// and the action are touched, so a refused order leaves the current action running.
bool GUnitCreature::WalkOrRunToKind(LuaState& state, const GMapLocation& location, bool ordered, bool run,
                                    bool keepPause) {
    const bool pathLocked = (Flags & GMapObjectFlags::PathLock) != 0;
    const bool running = run && RunSpeed > 0.0f && Fatigue > 0.0f && !pathLocked;
    if (!engine_settings->unitAIEnabled) return false;
    if (!running && (WalkSpeed <= 0.0f || pathLocked)) return false;
    if (!FindPathTo(location, ordered)) return false;
    GUnitCreatureTemplate& t = CreatureTemplate();
    // A creature without an OnRun handler uses its OnWalk handler but still gets a run action.
    if (running && !t.Handler(GCreatureEvent::OnRun).IsEmpty())
        CallAnimatedEventHandler(state, "OnRun", t.Handler(GCreatureEvent::OnRun));
    else
        CallAnimatedEventHandler(state, "OnWalk", t.Handler(GCreatureEvent::OnWalk));
    FormationID = 0;
    namespace A = GCreatureActionType;
    const uint32_t kind =
        keepPause ? (running ? A::RunKeepPause : A::WalkKeepPause) : (running ? A::Run : A::Walk);
    SetAction(kind, location);
    // Automatic targeting is allowed again at once, except for the kinds that keep the pause they
    // were given.
    if (!keepPause) AutoTargetPause = 0;
    if (ordered)
        Flags |= GCreatureFlags::Ordered;
    else
        Flags &= ~GCreatureFlags::Ordered;
    return true;
}

bool GUnitCreature::WalkOrRunTo(LuaState& state, const GMapLocation& location, bool ordered, bool run) {
    return WalkOrRunToKind(state, location, ordered, run, false);
}

bool GUnitCreature::WalkOrRunToKeepPause(LuaState& state, const GMapLocation& location, bool ordered,
                                         bool run) {
    return WalkOrRunToKind(state, location, ordered, run, true);
}

// A player-style move that holds: formation and pause are written after WalkOrRunTo, which resets
// both to 0. Creatures without collision may go to blocked places, so their goal is not adjusted.
bool GUnitCreature::WalkTo(LuaState& state, const GMapLocation& location, bool run, uint32_t formationId) {
    if (HitPoints < 1 || (Flags & GMapObjectFlags::Garrisoned)) return false;
    GMapLocation target = location;
    if ((Flags & GMapObjectFlags::HasCollision) && !NearestUsable(target)) return false;
    if (!WalkOrRunTo(state, target, true, run)) return false;
    Flags |= GCreatureFlags::Ordered;
    FormationID = formationId;
    AutoTargetPause = 0xffffff;
    return true;
}

// Unlike WalkTo, this leaves AutoTargetPause at the 0 set by WalkOrRunTo, so the creature may pick
// targets on its way.
bool GUnitCreature::WalkToAttackOnSight(LuaState& state, const GMapLocation& location, bool run) {
    if (HitPoints < 1 || (Flags & GMapObjectFlags::Garrisoned)) return false;
    GMapLocation target = location;
    if (!NearestUsable(target)) return false;
    if (!WalkOrRunTo(state, target, true, run)) return false;
    FormationID = 0;
    return true;
}

void GUnitCreature::Perform(int32_t animation, int32_t loops, float speed) {
    if (Flags & GMapObjectFlags::Garrisoned) return;
    const auto& animations = UnitTemplate().Animations;
    const auto entry = animations.find(animation);
    if (entry == animations.end() || !entry->second) return;
    // Refused before any state is changed, since neither value gives a usable end for the
    // animation.
    if (speed == 0.0f || std::isnan(speed)) return;
    // A negative speed gives the time per loop at normal speed: 3 loops at -2 end at 6. A positive
    // one scales the length: 2 loops at 0.5 of an animation 4 long end at 4.
    if (speed < 0.0f) {
        AnimationSpeed = 1.0f;
        AnimationEnd = static_cast<float>(loops) * -speed;
    } else {
        AnimationSpeed = speed;
        AnimationEnd = static_cast<float>(loops) * speed * entry->second->length;
    }
    Flags &= ~GCreatureFlags::Ordered;
    AutoTargetPause = 0;
    ResetAction(GCreatureActionType::Perform);
    destination_->SetLocation(*Map, Location(), *this);
    // The animation fields are set after ResetAction so that they hold whatever the reset does to
    // them.
    CurAnimation = entry->second;
    AnimationLoop = 1;
    AnimationPosition = 0.0f;
}

bool GUnitCreature::AdvanceActionAnimation() {
    if (!CurAnimation) return false;
    if (AnimationPosition > AnimationEnd) {
        AnimationPosition = AnimationEnd;
        return false;
    }
    const float period = static_cast<float>(AnimationLoop) * CurAnimation->length;
    // A period of 0 must not reach fmod, which would turn the position into NaN.
    if (period > 0.0f && AnimationPosition >= period) {
        AnimationPosition = std::fmod(AnimationPosition, period);
        return true;
    }
    return false;
}

// The creature's search for a target of its own, by its stance: in reach from where it stands
// first, then (unless it stands its ground) one it can walk to straight.
#include "base/engine_settings.h"
#include "creatures/g_battalion.h"
#include "creatures/g_kept_ring_check.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "map/g_map_search_types.h"
#include "map/g_place_ring.h"
#include "path/gpathmap.h"
#include "units/g_unit_object_ring.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// A failed automatic charge pauses automatic targeting this many steps.
constexpr uint32_t FailedChargePause = 20;
// How far a creature's own cell may be moved to a usable one before testing straight walks.
constexpr float NearestFreeRadius = 64.0f;

const GMapLocation NoLocation{-1.0f, -1.0f, -1};

// Candidates of the search, creatures or the other units; buildings nearly gone are left out.
bool Wanted(GUnitBI& unit, bool creatures) {
    if (unit.Is(GObjectKind::Creature) != creatures) return false;
    return !(unit.Is(GObjectKind::Building) && unit.HitPoints <= 1);
}

// The search lists of an earlier search of this thread, taken over for the time of a search and
// given back with their capacity, so that searches stop allocating (a search that a handler starts
// meanwhile finds them gone and uses its own).
struct SearchLists {
    SearchLists() {
        lists.swap(scratch);
        for (GAutoTargetList& list : lists) {
            list.candidates.Clear();
            list.widest = 0.0f;
        }
    }
    ~SearchLists() { scratch.swap(lists); }
    SearchLists(const SearchLists&) = delete;
    SearchLists& operator=(const SearchLists&) = delete;

    std::vector<GAutoTargetList> lists;
    static thread_local std::vector<GAutoTargetList> scratch;
};

thread_local std::vector<GAutoTargetList> SearchLists::scratch;

// The kept ring check answers for the question only where the question would answer "taken" and
// leave the verdict as it is; one that did not would change what the seek takes: the debug build
// asks the question too and stops at the first that differs.
void CheckKeptRing([[maybe_unused]] GUnitCreature& seeker, [[maybe_unused]] GUnitBI& target,
                   [[maybe_unused]] const GMapLocation& from, [[maybe_unused]] GAttackRingAsker& asker) {
#ifndef NDEBUG
    const GRingVerdict before = target.KeptRingVerdict();
    if (!seeker.IsAttackRingTaken(from, target, asker) || !(target.KeptRingVerdict() == before)) {
        std::fprintf(stderr, "kept ring check of object %u differs from its question\n", target.ID);
        std::abort();
    }
#endif
}

} // namespace

bool GUnitCreature::IsAttackRingTaken(const GMapLocation& from, GUnitBI& target, GAttackRingAsker& asker) {
    if (asker.ranged) return false;
    // The target's lines that the question reads load together with the template's.
    target.FetchRingQuestion();
    // A search asks about many targets of few templates.
    if (target.Template != asker.attachedFor) [[unlikely]] {
        asker.attached = AttachesTo(*target.Template);
        asker.attachedFor = target.Template;
    }
    if (asker.attached) return false;
    return target.IsPlaceRingTaken(asker.place, from);
}

bool GUnitCreature::SeekTarget(LuaState& state, GUnitBI* current) {
    if (SearchedThisStep || !CanAttack() || AutoTargetPause != 0 || Stance == GCombatStance::Passive ||
        !engine_settings->unitAIEnabled)
        return false;
    SearchedThisStep = true;
    const bool standGround = Stance == GCombatStance::StandGround;
    const bool defensive = Stance == GCombatStance::Defensive;
    // The candidates by distance from the creature; those in reach are taken nearest to the current
    // or last known target position when there is one.
    SearchLists held;
    std::vector<GAutoTargetList>& lists = held.lists;
    lists.resize(1);
    lists.front().x = x;
    lists.front().y = y;
    GTargetsByDistance& candidates = lists.front().candidates;
    const bool aimed = current || Action.targetLevel >= 0;
    const float aimX = current ? current->x : Action.targetX, aimY = current ? current->y : Action.targetY;
    const float size = std::max(Scale[0], Scale[1]);
    float radius;
    GMapLocation centre = Location();
    if (standGround) {
        radius = (std::max(UnitTemplate().CollisionRadius, GetAttackRange()) + RunSpeed * 0.25f) * size;
    } else {
        const float height = Elevation + Hover - Map->GetGroundLevel(x, y);
        radius = std::max(View + height * View * ViewHeightBonus / 132.0f, 0.0f);
        // A battalion in a fight looks where its members fight, over at least its own spread.
        if (Battalion && (Battalion->IsInCombat() || Battalion->IsClosingIn())) {
            centre = Battalion->GetAverageTargetLocation();
            radius = std::max(radius, 1.1f * Battalion->GetFormationCollisionRadius());
        }
    }
    // The target rule is left to the reads below, so the far candidates a seek never comes to are not
    // loaded for it.
    GMapSearches& searches = Map->Searches();
    const bool defendAllies = defensive && !standGround;
    searches.CollectAutoTargetCandidates(*this, centre.x, centre.y, defendAllies, lists, radius);
    const auto ruled = [&](GMapObjectBase& candidate) {
        return searches.IsAutoTarget(*this, candidate, defendAllies);
    };

    const gpathmap* pathMap = Map->PathMap().get();
    const float pathing = size * CreatureTemplate().PathingRadius;
    const uint64_t mask = PathMask();
    const auto walkable = [&](const GMapLocation& from, float tx, float ty, int32_t level) {
        return !pathMap || pathMap->can_walk_straight({from.x, from.y, from.walkLevel}, {tx, ty, level},
                                                      static_cast<uint32_t>(mask),
                                                      static_cast<uint32_t>(mask >> 32), 0, pathing);
    };
    // The tests below only answer, so the creature's own place and range hold for all of them.
    const GMapLocation here = Location();
    // The start of every straight-walk test of a creature candidate: the usable cell nearest the
    // creature's own, found once, at the first such candidate; null when there is none.
    bool freeSought = false, freeFound = false;
    GMapLocation freeFrom = here;
    const auto creatureStart = [&]() -> const GMapLocation* {
        if (!pathMap) return &here;
        if (!freeSought) {
            path_location free{here.x, here.y, here.walkLevel};
            freeFound = pathMap->find_nearest_free(free, pathing, NearestFreeRadius);
            freeFrom = {free.x, free.y, free.level};
            freeSought = true;
        }
        return freeFound ? &freeFrom : nullptr;
    };
    const auto startFor = [&](bool creature, GMapLocation& from) {
        const GMapLocation* start = creature ? creatureStart() : &here;
        if (start) from = *start;
        return start != nullptr;
    };
    GAttackRingAsker asker = AttackRingAsker();
    GKeptRingCheck keptRing(asker, *Map);
    const GReach reach = ReachFrom(here, asker.range);
    // A candidate in reach has its place nearer the creature (the list's point) than the reach and its
    // footprint together, which spares the reach scan the far candidates.
    const float nearest = lists.front().widest + reach.reach;
    const float inReachWithin = reach.reach >= 0.0f ? nearest * nearest : GTargetsByDistance::Unbounded;
    // What the creature pass skips before its walk tests and the other pass skips too: no unit, one the
    // target rule refuses, or a creature that is not wanted, has no start or whose ring of places
    // around it is taken. The rule is asked last: the ring refuses most creatures, and the rule reads
    // a line of the target that nothing else here needs.
    const auto alwaysSkipped = [&](GMapObjectBase& object) {
        GUnitBI* unit = object.As<GUnitBI>();
        if (!unit) return true;
        if (!unit->Is(GObjectKind::Creature)) return !ruled(object);
        if (!Wanted(*unit, true)) return true;
        const GMapLocation* from = creatureStart();
        if (!from) return true;
        // Most rings asked about are taken, as their kept verdicts say: those are settled by the
        // check, and only the rest are asked.
        if (keptRing.Taken(*unit, *from)) {
            CheckKeptRing(*this, *unit, *from, asker);
            return true;
        }
        return IsAttackRingTaken(*from, *unit, asker) || !ruled(object);
    };
    // The ring question's kept answer lies on a line of the target that nothing before it reads: it is
    // loaded a few candidates ahead of the drop test.
    const auto fetchRing = [](GMapObjectBase& object) {
        if (const GUnitObject* unit = object.As<GUnitObject>()) unit->FetchRingQuestion();
    };
    for (const bool creatures : {true, false}) {
        // The pass for the other units wants none of the candidates when all are creatures: it would
        // read every one of them to find nothing. The creature pass has read and ruled all it kept
        // unless it stood its ground.
        if (!creatures && candidates.KeepUnread(ruled, [](GMapObjectBase& object) {
                              return !object.Is(GObjectKind::Creature);
                          }) == 0)
            break;
        // The nearest in reach: few are, so the list is scanned rather than sorted.
        const auto inReach = [&](GMapObjectBase& candidate) {
            GUnitBI* unit = candidate.As<GUnitBI>();
            return unit && Wanted(*unit, creatures) && reach.Reaches(*unit) && ruled(candidate);
        };
        if (GMapObjectBase* object =
                aimed ? candidates.FirstFrom(
                            [&](GMapObjectBase& o) { return SquaredDistance(aimX, aimY, o.x, o.y); }, inReach,
                            inReachWithin)
                      : candidates.FirstWhere(inReach, inReachWithin)) {
            GUnitBI* unit = object->As<GUnitBI>();
            if (unit == current) return false;
            StartAttack(state, *unit, NoLocation, false);
            return true;
        }
        if (standGround) continue;
        for (size_t k = 0;; ++k) {
            // A seek mostly reads through targets already surrounded: the creature pass drops those
            // as they come rather than ordering and reading them.
            const GTargetsByDistance::Candidate* candidate = nullptr;
            if (creatures)
                candidate = candidates.AtDropping(k, alwaysSkipped, fetchRing);
            else if (k < candidates.Size())
                candidate = &candidates.At(k);
            if (!candidate) break;
            GUnitBI* unit = candidate->object->As<GUnitBI>();
            if (!unit || !Wanted(*unit, creatures)) continue;
            GMapLocation from;
            if (!startFor(creatures, from)) continue;
            // A candidate is taken only when all the tests below pass, and each only answers: the
            // ring of places around a surrounded target, kept on the target for every seeker that
            // asks, refuses it for the least (the creature pass asked it as it dropped).
            if (!creatures && IsAttackRingTaken(from, *unit, asker)) continue;
            if (creatures && !walkable(from, unit->x, unit->y, unit->MapLevel)) continue;
            GMapLocation position;
            if (!GetAttackPosition(from, *unit, false, position)) continue;
            if (!walkable(from, position.x, position.y, position.walkLevel)) continue;
            if (unit == current) return false;
            if (!MoveToAttack(state, *unit, position, false, true)) AutoTargetPause = FailedChargePause;
            return true;
        }
    }
    Action.targetLevel = -1;
    return false;
}

// GMapSearches: the circle and rectangle searches, the creature searches and the area tests.
#include "map/g_map_searches.h"

#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "map/g_map_cell_points.h"
#include "map/g_map_object_grid.h"
#include "map/g_map_search_range.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"
#include "script/table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

namespace {

// How many creatures the automatic-target search tests at a time: the test answers their distances,
// so those inside are added without reading them again.
constexpr size_t CreatureRun = 128;

template <class F> void ForEachObject(const GMapCellList& list, F&& f) {
    for (GMapObjectBase* object = list.head; object; object = object->NextInCell)
        f(*object);
}

// The player lists a search of one player (or -1 for all) covers: [first, end).
std::pair<uint32_t, uint32_t> PlayerSpan(int32_t player) {
    if (player < 0) return {0, MapCellPlayerCount};
    if (static_cast<uint32_t>(player) >= MapCellPlayerCount) return {0, 0};
    return {static_cast<uint32_t>(player), static_cast<uint32_t>(player) + 1};
}

bool InsidePoint(const GCellPoint& point, float x, float y, float rr) {
    const float dx = x - point.x, dy = y - point.y;
    return dx * dx + dy * dy < rr;
}

// Appends the objects of a point-tested list that pass the base's point test (dx² + dy² < r², the
// float arithmetic of GMapObjectBase::InsideCircle), in list order, reading only the list's position
// copy. Every object is written to the next free place and the place is kept only when the object is
// inside, so the loop does not branch on the test's outcome, which follows no pattern a branch
// predictor could learn.
void AppendInsidePoints(std::span<const GCellPoint> points, float x, float y, float rr,
                        std::vector<GMapObjectBase*>& out) {
    const size_t start = out.size();
    out.resize(start + points.size());
    GMapObjectBase** to = out.data() + start;
    size_t n = 0;
    for (const GCellPoint& point : points) {
        to[n] = point.object;
        n += InsidePoint(point, x, y, rr);
    }
    out.resize(start + n);
}

// The walk of SearchCircle and SearchCircleSorted: appends each accepted object to `out` in the
// order the searches give.
//
// Only the unit kinds (unit objects, BIs, buildings, creatures) have a circle test of their own; the
// lights, particle effects, markers, dead objects and projectiles that the other lists hold keep the
// base's point test, done here on their lists' position copies, so such an object is read only when
// it is inside (and then only for a template or player test).
void WalkCircle(std::vector<GMapCell>& cells, uint32_t across, uint32_t down, int32_t player,
                const GSearchFilter& filter, float x, float y, float radius,
                std::vector<GMapObjectBase*>& out) {
    // A negative radius would still take objects standing exactly on the centre.
    if (std::isnan(x) || std::isnan(y) || !(radius >= 0.0f)) return;
    const uint32_t kinds = filter.classMask, filtered = filter.templateTypeMask;
    const float rr = radius * radius;
    auto searchUnits = [&](const GMapCellList& list, uint32_t bit) {
        const bool all = (kinds & bit) != 0;
        if (!all && !(filtered & bit)) return;
        if (!ListTouchesCircle(list, x, y, radius)) return;
        ForEachObject(list, [&](GMapObjectBase& object) {
            if (object.InsideCircle(x, y, radius) && (all || filter.HasTemplate(object.Template)))
                out.push_back(&object);
        });
    };
    auto searchPoints = [&](GMapCell& cell, GMapCellList& list, uint32_t bit, uint32_t slot) {
        const bool all = (kinds & bit) != 0;
        if (!all && !(filtered & bit)) return;
        if (!ListTouchesCircle(list, x, y, radius)) return;
        const std::span<const GCellPoint> points = CellListPoints(cell, list, slot);
        if (all) return AppendInsidePoints(points, x, y, rr, out);
        for (const GCellPoint& point : points)
            if (InsidePoint(point, x, y, rr) && filter.HasTemplate(point.object->Template))
                out.push_back(point.object);
    };
    // Named variables, not a structured binding: the lambda below captures them.
    const std::pair<uint32_t, uint32_t> players = PlayerSpan(player);
    const uint32_t firstPlayer = players.first, endPlayer = players.second;
    const bool playerLists = ((kinds | filtered) & GSearchKind::PlayerLists) != 0;
    ForEachCellIn(cells, across, ExactRangeOfCircle(x, y, radius, across, down), [&](GMapCell& cell) {
        searchUnits(cell.unitObjects, GSearchKind::UnitObject);
        searchPoints(cell, cell.lights, GSearchKind::Light, GCellPointSlot::Lights);
        searchPoints(cell, cell.particleEffects, GSearchKind::ParticleEffect,
                     GCellPointSlot::ParticleEffects);
        searchPoints(cell, cell.markers, GSearchKind::Marker, GCellPointSlot::Markers);
        if ((kinds & GSearchKind::DeadObject) && ListTouchesCircle(cell.deadObjects, x, y, radius)) {
            const std::span<const GCellPoint> dead =
                CellListPoints(cell, cell.deadObjects, GCellPointSlot::DeadObjects);
            if (player < 0) {
                AppendInsidePoints(dead, x, y, rr, out);
            } else {
                for (const GCellPoint& point : dead)
                    if (InsidePoint(point, x, y, rr) && point.object->GetPlayer() == player)
                        out.push_back(point.object);
            }
        }
        if (!playerLists) return;
        for (uint32_t p = firstPlayer; p < endPlayer; ++p) {
            GMapCellPlayerLists& lists = cell.players[p];
            searchUnits(lists.BIs, GSearchKind::BI);
            searchUnits(lists.buildings, GSearchKind::Building);
            searchUnits(lists.creatures, GSearchKind::Creature);
            searchPoints(cell, lists.projectiles, GSearchKind::Projectile, GCellPointSlot::Projectiles + p);
        }
    });
}

} // namespace

GMapObjectGrid& GMapSearches::Grid() const {
    return map_;
}

int32_t GMapSearches::SearchCircle(LuaState& state, int32_t player, const GSearchFilter& filter, float x,
                                   float y, float radius) {
    GMapObjectGrid& grid = Grid();
    // The buffer of an earlier search of this thread, taken over so no search allocates once it has
    // grown (a search started meanwhile finds it gone and uses its own).
    static thread_local std::vector<GMapObjectBase*> scratch;
    std::vector<GMapObjectBase*> found;
    found.swap(scratch);
    found.clear();
    WalkCircle(grid.cells_, grid.blocksAcross_, grid.blocksDown_, player, filter, x, y, radius, found);

    LuaTable* table = state.ToTable(-1);
    GUnitServices* services = UnitServices();
    int32_t n = 0;
    auto store = [&](auto push) {
        ++n;
        const int top = state.FrameCount();
        push();
        const LuaValue value = state.ValueAt(-1);
        state.SetTopIndex(top);
        if (table) table->SetInt(n, value);
    };
    // By ID, so the order does not depend on where battalions live.
    GBattalionSet battalions;
    for (GMapObjectBase* object : found) {
        uint32_t battalionId = 0;
        if (services && object->Is(GObjectKind::Creature) && services->BattalionOf(*object, battalionId)) {
            battalions.emplace(battalionId, nullptr);
            continue;
        }
        store([&] { object->PushToScript(state); });
    }
    for (const auto& entry : battalions) {
        const uint32_t battalionId = entry.first;
        store([&] { state.Push(LuaValue{ScriptClassTags.battalion, battalionId}); });
    }
    scratch.swap(found);
    return n;
}

void GMapSearches::SearchCircleSorted(int32_t player, const GSearchFilter& filter,
                                      std::vector<GMapObjectBase*>& out, float x, float y, float radius) {
    GMapObjectGrid& grid = Grid();
    WalkCircle(grid.cells_, grid.blocksAcross_, grid.blocksDown_, player, filter, x, y, radius, out);
}

void GMapSearches::SortByDistance(std::vector<GMapObjectBase*>& objects, float x, float y) {
    std::vector<std::pair<float, GMapObjectBase*>> keyed;
    keyed.reserve(objects.size());
    for (GMapObjectBase* object : objects) {
        // The distance itself, not its square: squares that differ can round to one distance, and
        // objects at one distance keep the search's order.
        const float d = std::sqrt(SquaredDistance(object->x, object->y, x, y));
        // NaN would break the ordering; it sorts last.
        keyed.emplace_back(std::isnan(d) ? std::numeric_limits<float>::infinity() : d, object);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        objects[i] = keyed[i].second;
}

bool GMapSearches::IsAutoTarget(GMapObjectBase& unit, GMapObjectBase& candidate, bool defendAllies) const {
    GUnitServices* services = UnitServices();
    if (!services || !services->CanAutoTarget(unit, candidate)) return false;
    // Defending searches walk only the creature lists, so every candidate is a creature.
    if (!defendAllies) return true;
    GMapObjectBase* target = services->AttackTarget(candidate);
    return target && services->Diplomacy(unit.GetPlayer(), target->GetPlayer()) == GUnitServices::DiplomacyAlly;
}

void GMapSearches::CollectAutoTargetCandidates(GMapObjectBase& unit, float x, float y, bool defendAllies,
                                               std::vector<GAutoTargetList>& lists, float radius) {
    GMapObjectGrid& grid = Grid();
    GUnitServices* services = UnitServices();
    if (!services || std::isnan(x) || std::isnan(y) || std::isnan(radius)) return;
    const int32_t own = unit.GetPlayer();
    auto add = [&](GMapObjectBase& object) {
        for (GAutoTargetList& list : lists)
            list.candidates.Add(SquaredDistance(list.x, list.y, object.x, object.y), &object);
    };
    // The lists' footprint bound: these objects' own tests name no footprint.
    auto widen = [&](float widest) {
        for (GAutoTargetList& list : lists)
            list.widest = std::max(list.widest, widest);
    };
    auto searchList = [&](const GMapCellList& list) {
        if (!ListTouchesCircle(list, x, y, radius)) return;
        ForEachObject(list, [&](GMapObjectBase& object) {
            if (!object.InsideCircle(x, y, radius)) return;
            add(object);
            widen(std::numeric_limits<float>::infinity());
        });
    };
    // The creatures are tested a run at a time on their cell records and those inside added at once,
    // by the distances the test answers for a list around the circle's centre.
    auto searchCreatures = [&](GMapCell& cell, uint32_t player) {
        if (!ListTouchesCircle(cell.players[player].creatures, x, y, radius)) return;
        const std::span<const GCellCreatureRecord> records = CellCreatureRecords(cell, player);
        const std::span<GMapObjectBase* const> creatures = CellCreatures(cell, player);
        std::array<GMapObjectBase*, CreatureRun> inside;
        std::array<float, CreatureRun> distances;
        float widest = 0.0f;
        for (size_t first = 0; first < creatures.size(); first += CreatureRun) {
            const size_t count = std::min(CreatureRun, creatures.size() - first);
            const size_t n =
                services->InsideCircle(creatures.subspan(first, count), records.subspan(first, count), x, y,
                                       radius, inside.data(), distances.data(), widest);
            for (GAutoTargetList& list : lists) {
                // Equal points give equal distances: x - a and x' - a differ at most in a zero's sign.
                if (list.x == x && list.y == y)
                    list.candidates.AddAll({inside.data(), n}, {distances.data(), n});
                else
                    list.candidates.AddAll({inside.data(), n}, list.x, list.y);
            }
        }
        widen(widest);
    };
    ForEachCellIn(
        grid.cells_, grid.blocksAcross_,
        MarginRangeOfCircle(x, y, radius, grid.blocksAcross_, grid.blocksDown_), [&](GMapCell& cell) {
            for (uint32_t p = 1; p < MapCellPlayerCount; ++p) {
                if (services->Diplomacy(own, static_cast<int32_t>(p)) != GUnitServices::DiplomacyEnemy)
                    continue;
                if (!defendAllies) {
                    searchList(cell.players[p].BIs);
                    searchList(cell.players[p].buildings);
                }
                searchCreatures(cell, p);
            }
        });
}

namespace {

// The area test of IsAreaClear and IsAreaClearExcept: the checks before the destination index is
// asked (by `anyOverlaps`, with the destinations not counted).
template <class AnyOverlaps>
bool AreaClear(float x, float y, int32_t walkLevel, float radius, AnyOverlaps&& anyOverlaps) {
    if (walkLevel != 0 && walkLevel != 1) return true;
    // A NaN circle touches nothing, but is no place to stand either.
    if (std::isnan(x) || std::isnan(y) || std::isnan(radius)) return false;
    return !anyOverlaps();
}

} // namespace

bool GMapSearches::IsAreaClear(const GMapObjectBase& creature, float x, float y, int32_t walkLevel,
                               float radius) {
    GUnitServices* services = UnitServices();
    return IsAreaClearExcept(services ? services->DestinationOf(creature) : nullptr, x, y, walkLevel, radius);
}

bool GMapSearches::IsAreaClearExcept(const GCreatureDest* excluded, float x, float y, int32_t walkLevel,
                                     float radius) const {
    GDestAreaMemo none;
    return IsAreaClearExcept(none, excluded, x, y, walkLevel, radius);
}

bool GMapSearches::IsAreaClearExcept(GDestAreaMemo& memo, const GCreatureDest* excluded, float x, float y,
                                     int32_t walkLevel, float radius) const {
    GMapObjectGrid& grid = Grid();
    return AreaClear(x, y, walkLevel, radius, [&] {
        return grid.destinationIndex_.AnyOverlaps(
            memo, grid.cells_, grid.blocksAcross_, grid.blocksDown_, x, y, walkLevel, radius,
            [excluded](const GCreatureDest* destination) { return destination == excluded; });
    });
}

bool GMapSearches::IsAreaClearExcept(const GDestinationSet& excluded, float x, float y, int32_t walkLevel,
                                     float radius) const {
    GMapObjectGrid& grid = Grid();
    return AreaClear(x, y, walkLevel, radius, [&] {
        return grid.destinationIndex_.AnyOverlaps(
            grid.cells_, grid.blocksAcross_, grid.blocksDown_, x, y, walkLevel, radius,
            [&excluded](const GCreatureDest* destination) {
                return std::find(excluded.begin(), excluded.end(), destination) != excluded.end();
            });
    });
}

void GMapSearches::StartObjectsInRectEnum(float x0, float y0, float x1, float y1,
                                          std::deque<GMapObjectBase*>& list) {
    GMapObjectGrid& grid = Grid();
    auto enumerate = [&](const GMapCellList& cellList) {
        ForEachObject(cellList, [&](GMapObjectBase& object) {
            if (x0 <= object.x && object.x <= x1 && y0 <= object.y && object.y <= y1) list.push_back(&object);
        });
    };
    ForEachCellIn(grid.cells_, grid.blocksAcross_,
                  MarginRangeOfRect(x0, y0, x1, y1, grid.blocksAcross_, grid.blocksDown_),
                  [&](GMapCell& cell) {
                      enumerate(cell.unitObjects);
                      enumerate(cell.particleEffects);
                      enumerate(cell.markers);
                      enumerate(cell.lights);
                      for (const GMapCellPlayerLists& lists : cell.players) {
                          enumerate(lists.BIs);
                          enumerate(lists.buildings);
                          enumerate(lists.creatures);
                          enumerate(lists.projectiles);
                      }
                  });
}

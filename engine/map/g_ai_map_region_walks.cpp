// The region walks that keep objects consistent with the path map: elevations of objects standing
// on a unit's walk mesh, and creatures left where the path map no longer has room for them.
#include "map/g_ai_map.h"
#include "map/g_map_search_range.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "path/gpathmap.h"

#include <cmath>
#include <vector>

namespace {

// How far a resettle may raise a creature before it stops what it was doing.
constexpr float IdleRise = 10.0f;
// How far a stuck creature may be moved to a free place.
constexpr float RelocationReach = 512.0f;

bool OverlapsRect(const GBounds2& box, float x0, float y0, float x1, float y1) {
    return x1 >= box[0] && y1 >= box[1] && box[2] >= x0 && box[3] >= y0;
}

} // namespace

void GAIMap::ResettleObjectsInRect(uint32_t unitId, float x0, float y0, float x1, float y1) {
    GUnitServices* services = UnitServices();
    auto resettle = [&](GMapObjectBase& object) {
        if (object.StandingOnID != unitId) return;
        const float old = object.Elevation;
        const float walk = pathMap_ ? pathMap_->get_ground_level(object.x, object.y, object.MapLevel,
                                                                 object.StandingOnID, object.GetWalkMesh())
                                    : std::nanf("");
        const float standing = GetStandingLevel(object.Location());
        object.Elevation = std::isnan(walk) ? standing : (walk > standing ? walk : standing);
        if (object.Elevation > old + IdleRise && object.Is(GObjectKind::Creature) && services)
            services->Idle(object);
    };
    auto walkList = [&](const GMapCellList& list) {
        if (!list.head || !OverlapsRect(list.bounds, x0, y0, x1, y1)) return;
        for (GMapObjectBase* object = list.head; object; object = object->NextInCell)
            resettle(*object);
    };
    ForEachCellIn(cells_, blocksAcross_, ExactRangeOfRect(x0, y0, x1, y1, blocksAcross_, blocksDown_),
                  [&](GMapCell& cell) {
                      walkList(cell.unitObjects);
                      walkList(cell.lights);
                      walkList(cell.particleEffects);
                      walkList(cell.markers);
                      for (const GMapCellPlayerLists& lists : cell.players) {
                          walkList(lists.BIs);
                          walkList(lists.buildings);
                          walkList(lists.creatures);
                      }
                  });
}

void GAIMap::RelocateStuckCreatures(float x0, float y0, float x1, float y1) {
    GUnitServices* services = UnitServices();
    if (!pathMap_ || !services) return;
    // Moving a creature re-files it at once, so each list is taken as it stood when reached.
    std::vector<GMapObjectBase*> creatures;
    ForEachCellIn(
        cells_, blocksAcross_, ExactRangeOfRect(x0, y0, x1, y1, blocksAcross_, blocksDown_),
        [&](GMapCell& cell) {
            for (const GMapCellPlayerLists& lists : cell.players) {
                creatures.clear();
                for (GMapObjectBase* object = lists.creatures.head; object; object = object->NextInCell)
                    creatures.push_back(object);
                for (GMapObjectBase* creature : creatures) {
                    if (creature->Flags & GMapObjectFlags::PathLock) continue;
                    if (!(x0 <= creature->x && creature->x <= x1 && y0 <= creature->y && creature->y <= y1))
                        continue;
                    path_location place{creature->x, creature->y, creature->MapLevel};
                    const float r = services->PathingRadius(*creature);
                    if (pathMap_->has_clearance(place, r)) continue;
                    if (!pathMap_->find_nearest_free(place, r, RelocationReach)) continue;
                    creature->SetLocation(place.x, place.y, creature->MapLevel);
                    if (!services->IsMoving(*creature)) services->Idle(*creature);
                }
            }
        });
}

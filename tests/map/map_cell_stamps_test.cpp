// A cell's collision pass of a path-map rebuild: which lists stamp, under which flags, in which order.
#include "search_test_support.h"

#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"

#include <gtest/gtest.h>

#include <vector>

namespace map_test {
namespace {

std::vector<uint32_t>& Stamped() {
    static std::vector<uint32_t> ids;
    return ids;
}

class StampingObject : public SearchObject {
public:
    using SearchObject::SearchObject;
    void StampCollision(gpathmap&) override { Stamped().push_back(ID); }
};

class CellStamps : public SearchTest {
protected:
    StampingObject& Place(SearchList list, uint32_t flags, int32_t player = 0) {
        auto* object = new StampingObject(*map, plain, ++lastId, 100, 100, list, player);
        object->Flags |= flags;
        object->LinkToCell(*object->CurrentCell);
        return *object;
    }
};

TEST_F(CellStamps, MarkersWithACollisionThenLockedUnitListsInTheirOrder) {
    using namespace GMapObjectFlags;
    const uint32_t lockedCollision = HasCollision | PathLock;
    Stamped().clear();
    const uint32_t creature = Place(SearchList::Creatures, lockedCollision, 2).ID;
    const uint32_t building = Place(SearchList::Buildings, lockedCollision, 1).ID;
    Place(SearchList::Creatures, HasCollision, 1);   // not locked: a unit stamps only when it is
    Place(SearchList::BIs, PathLock, 1);             // no footprint
    Place(SearchList::Lights, lockedCollision);      // lights never stamp
    Place(SearchList::Projectiles, lockedCollision); // nor projectiles
    const uint32_t unitObject = Place(SearchList::UnitObjects, lockedCollision).ID;
    Place(SearchList::Markers, PathLock); // a marker needs only its footprint flag
    const uint32_t marker = Place(SearchList::Markers, HasCollision).ID;
    const uint32_t bi = Place(SearchList::BIs, lockedCollision, 1).ID;

    GMapCell& cell = map->CellAt(100, 100);
    cell.StampCollisions(*map->PathMap());
    // Markers first; then unit objects; then per player in slot order its BIs, buildings, creatures.
    EXPECT_EQ(Stamped(), (std::vector<uint32_t>{marker, unitObject, bi, building, creature}));
}

} // namespace
} // namespace map_test

// A cell's passes of a path-map rebuild: which lists stamp their walk meshes and collisions, under which
// flags, in which order.
#include "search_test_support.h"

#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"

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

// A flat 32-unit square walk mesh (four path cells a side) placed at (x, y).
std::shared_ptr<gpath_mesh_instance> FlatMeshAt(float x, float y) {
    auto mesh = std::make_shared<gpath_mesh_real>();
    mesh->vertices = {{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->bounds_max = {32, 32, 0};
    const path_transform place = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
    const path_transform back = {1, 0, 0, -x, 0, 1, 0, -y, 0, 0, 1, 0};
    return std::make_shared<gpath_mesh_instance>(1, std::move(mesh), place, back, 0, 0);
}

class WalkMeshObject : public SearchObject {
public:
    using SearchObject::SearchObject;
    std::weak_ptr<gpath_mesh_instance> GetWalkMesh() override { return mesh; }
    std::shared_ptr<gpath_mesh_instance> mesh;
};

TEST_F(CellStamps, LockedUnitListsWithAPlacedWalkMeshStampItOnLevelOne) {
    using namespace GMapObjectFlags;
    const uint32_t placedAndLocked = WalkMeshPlaced | PathLock;
    struct Case {
        SearchList list;
        uint32_t flags;
        bool stamps;
    };
    const Case cases[] = {
        {SearchList::UnitObjects, placedAndLocked, true}, {SearchList::BIs, placedAndLocked, true},
        {SearchList::Buildings, placedAndLocked, true},   {SearchList::Creatures, placedAndLocked, true},
        {SearchList::Buildings, WalkMeshPlaced, false}, // not locked
        {SearchList::Buildings, PathLock, false},       // mesh not placed
        {SearchList::Markers, placedAndLocked, false},  // not a unit list
        {SearchList::Lights, placedAndLocked, false},
    };
    // Each object's mesh lies on its own stretch of path cells, 64 units (8 cells) apart.
    std::vector<std::shared_ptr<gpath_mesh_instance>> meshes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* object = new WalkMeshObject(*map, plain, ++lastId, 100, 100, cases[i].list, 1);
        object->Flags |= cases[i].flags;
        object->mesh = FlatMeshAt(64.0f * static_cast<float>(i) + 8.0f, 8.0f);
        object->LinkToCell(*object->CurrentCell);
        meshes.push_back(object->mesh);
    }
    gpathmap& pathMap = *map->PathMap();
    path_world_rect rect{0, 0, 600, 100};
    pathMap.update_area(GPathMapChange(rect));
    pathMap.mark_dirty_region(rect);

    map->CellAt(100, 100).StampWalkMeshes(pathMap);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint32_t x = 8 * static_cast<uint32_t>(i) + 2; // a path cell inside the square
        EXPECT_EQ(pathMap.grid(1).get(x, 2), cases[i].stamps ? path_clearance_cap : 0) << "case " << i;
        EXPECT_EQ(pathMap.grid(1).get(x + 6, 2), 0) << "beyond case " << i;
    }
}

} // namespace
} // namespace map_test

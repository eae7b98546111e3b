// The unit object: footprints and walk meshes on the path grid, the circle test, bounds, animation
// steps, orientation and the animation-naming handlers.
#include "unit_test_support.h"

#include "../path/path_test_support.h"
#include "map/g_map_cell.h"
#include "map/g_map_search_types.h"
#include "objects/g_marker_object.h"
#include "path/GPathMapChange.h"
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"
#include "path/walk_mesh_registry.h"
#include "raster/g_animation.h"
#include "support/log_lines.h"
#include "units/unit_services.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace unit_test {
namespace {

// Places units of small hand-made templates on a real map and reads the results back from the path
// grid, the walk-mesh lifts and the unit's own fields. Changes to a footprint or walk mesh are
// queued first and reach the grid in a rebuild, so a test calls Step between a change and a Cell
// reading. A level-0 cell of 0 is blocked. Units keep using their template and its animations, so
// tests that keep either in a local variable destroy the units or the whole map before returning.
class UnitObjectTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        // Tests take one Step after a change and expect the grid to be current, so the budget has
        // to cover all the squares a change queues.
        engine_settings->pathMapUpdatesPerStep = 100;
    }
    void TearDown() override {
        ForgetResources(rock);
        UnitTest::TearDown();
    }
    GUnitObject& MakeUnit(GUnitObjectTemplate& t, float x, float y) {
        // The cast holds because a GUnitObjectTemplate makes GUnitObjects. Forward is +x and up is
        // +z, so an unturned rectangle has its width along x and its length along y.
        return *static_cast<GUnitObject*>(
            map->NewObject(state, &t, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0));
    }
    // The map's step order: cell boxes first, then the path-map rebuilds.
    void Step() {
        map->Update();
        map->UpdatePathMap(false);
    }
    uint8_t Cell(float x, float y, int32_t level = 0) {
        // A grid cell is 8 world units wide and the division is cut off: 1000 and 1006 both fall
        // in cell 125, while 1020 falls in cell 127. Coordinates must not be negative, as the
        // index is unsigned.
        return map->PathMap()->grid(level).get(static_cast<uint32_t>(x / 8), static_cast<uint32_t>(y / 8));
    }

    GUnitObjectTemplate rock{"Rock"};
};

TEST_F(UnitObjectTest, FootprintsReachThePathGridThroughTheMapsUpdate) {
    rock.SetCollisionRadius(4);
    // Works off what the new map has queued, so the empty queue checked below speaks for the unit
    // alone.
    Step();
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    // HasCollision was set at construction: creation queues no square, so the next rebuild that
    // covers it stamps it.
    EXPECT_TRUE(map->PathMap()->queued_changes().empty());
    EXPECT_NE(Cell(1000, 1000), 0);
    unit.RefreshCollisionFootprint();
    Step();
    // A radius below 8 is stamped as 8.
    EXPECT_EQ(Cell(1000, 1000), 0);
    EXPECT_EQ(Cell(1006, 1000), 0);
    EXPECT_NE(Cell(1020, 1000), 0);
    // Collision is already on, so this changes nothing and must queue nothing. Turning it off is a
    // real change, and the next Step frees the cells.
    unit.SetHasCollision(true);
    EXPECT_TRUE(map->PathMap()->queued_changes().empty());
    unit.SetHasCollision(false);
    Step();
    EXPECT_NE(Cell(1000, 1000), 0);
}

TEST_F(UnitObjectTest, RectangleBoundsScaleBothHalfSizeAndAxes) {
    rock.SetCollisionWidth(10);
    rock.SetCollisionLength(2);
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    // Written directly instead of through SetScale, so the footprint has to be refreshed by hand
    // before the grid can show it.
    unit.Scale = {2, 1, 1};
    std::array<float, 4> box = EmptyBounds2;
    unit.AddCollisionToBounds(box);
    // Half-width max(10 x 2, 8) = 20 along an axis of length 2; half-length 8 along one of length 1.
    EXPECT_EQ(box, (std::array<float, 4>{960, 992, 1040, 1008}));
    Step();
    unit.RefreshCollisionFootprint();
    Step();
    // Stamped 20 units either way along forward, 8 across.
    EXPECT_EQ(Cell(1016, 1000), 0);
    // Inside the bounds, which reach to 1040, but free on the grid: the bounds apply the scale
    // twice, to half-size and axis, and the stamp applies it once.
    EXPECT_NE(Cell(1030, 1000), 0);
    EXPECT_EQ(Cell(1000, 1006), 0);
    EXPECT_NE(Cell(1000, 1014), 0);
}

TEST_F(UnitObjectTest, CircleTestsUseUnclampedSizesAndTheRotatedRectangle) {
    rock.SetCollisionWidth(10);
    rock.SetCollisionLength(4);
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    struct Case {
        float x, y, r;
        bool inside;
    };
    // The half sizes are 10 along x and 4 along y, without the minimum of 8 used for stamping.
    // Point (1000, 1005) lies 1 outside, so radius 0.5 misses and 2 reaches. Point (1011, 1005)
    // lies 1 past the corner on both axes, a distance of about 1.414: radius 1.2 misses although
    // it exceeds either gap alone, and 1.5 reaches.
    const Case cases[] = {{1000, 1000, 0.1f, true},  {1012, 1000, 1, false}, {1012, 1000, 3, true},
                          {1000, 1005, 0.5f, false}, {1000, 1005, 2, true},  {1011, 1005, 1.2f, false},
                          {1011, 1005, 1.5f, true},  {1100, 1000, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(unit.InsideCircle(c.x, c.y, c.r), c.inside) << c.x << "," << c.y << " r " << c.r;
    // Turned a quarter: width now runs along y.
    unit.SetOrientation(1.5707964f, 0, 0);
    // Now 10 reaches along y, so 1009 is inside, while along x the rectangle ends at 1004, 5 short
    // of the point.
    EXPECT_TRUE(unit.InsideCircle(1000, 1009, 0.5f));
    EXPECT_FALSE(unit.InsideCircle(1009, 1000, 0.5f));
}

TEST_F(UnitObjectTest, KeepingThoseInsideACircleKeepsWhatEachObjectsOwnTestTakesInOrder) {
    rock.SetCollisionRadius(4);
    GUnitObjectTemplate slab{"Slab"};
    slab.SetCollisionWidth(10);
    slab.SetCollisionLength(2);
    GMarkerObjectTemplate post{"Post"};
    std::vector<GMapObjectBase*> objects;
    // Twelve objects stand in four columns 7 apart and three rows 9 apart, close enough for
    // footprints to overlap. Numbers 4 and 9 are markers, 1, 7 and 10 are slabs and the other
    // seven are round. Scales of 1, 1.5 and 2 and a different turn for each unit keep shortcuts
    // for plain footprints from passing.
    for (int i = 0; i < 12; ++i) {
        const float x = 1000 + static_cast<float>(i % 4) * 7, y = 1000 + static_cast<float>(i / 4) * 9;
        if (i % 5 == 4) {
            objects.push_back(map->NewObject(state, &post, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0));
            continue;
        }
        GUnitObject& unit = MakeUnit(i % 3 == 1 ? slab : rock, x, y);
        unit.SetScale(1.0f + static_cast<float>(i % 3) * 0.5f, 1.0f, 1.0f);
        unit.SetOrientation(0.4f * static_cast<float>(i), 0, 0);
        objects.push_back(&unit);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Circle {
        float x, y, r;
    };
    // Every object, some, one, none (a NaN centre or radius), the markers' points exactly on an edge.
    const Circle circles[] = {{1010, 1009, 100}, {1000, 1000, 6},    {1021, 1018, 0.5f}, {1007, 1009, 0},
                              {1030, 1040, 3},   {nan, 1000, 50},    {1000, 1000, nan},  {1014, 1000, 7.5f},
                              {990, 1018, 12},   {1021, 1000, 1e-3f}};
    // The units alone, so that the footprint bound is finite.
    std::vector<GMapObjectBase*> units;
    for (GMapObjectBase* object : objects)
        if (object->As<GUnitObject>()) units.push_back(object);
    for (const std::vector<GMapObjectBase*>* list : {&objects, &units})
        for (const Circle& c : circles) {
            std::vector<GMapObjectBase*> expected;
            // The object's own test is the reference. The batch call must return the same objects
            // in the same order.
            for (GMapObjectBase* object : *list)
                if (object->InsideCircle(c.x, c.y, c.r)) expected.push_back(object);
            // Both buffers need room for the whole list, since a wide circle can keep every
            // object. The returned count then cuts the result down.
            std::vector<GMapObjectBase*> inside(list->size());
            std::vector<float> distances(list->size());
            float widest = 0.0f;
            inside.resize(
                GUnitObject::KeepInsideCircle(*list, c.x, c.y, c.r, inside.data(), distances.data(), widest));
            EXPECT_EQ(inside, expected) << c.x << "," << c.y << " r " << c.r;
            // Each kept object's distance has the bits of the list's own distance.
            for (size_t k = 0; k < inside.size(); ++k)
                EXPECT_EQ(std::bit_cast<uint32_t>(distances[k]),
                          std::bit_cast<uint32_t>(SquaredDistance(c.x, c.y, inside[k]->x, inside[k]->y)))
                    << c.x << "," << c.y << " r " << c.r << " object " << k;
            // The bound describes the list, not the circle: with markers in the list it is
            // infinite even where the circle keeps nothing, and with units alone it is finite.
            EXPECT_EQ(std::isinf(widest), list == &objects) << c.x << "," << c.y << " r " << c.r;
            // Every kept object that a circle of radius r reaches lies nearer its centre than the bound
            // and r together: circles around points of a grid over the objects, radii from none to wide.
            for (GMapObjectBase* object : inside)
                for (float px = 985; px <= 1040; px += 2.5f)
                    for (float py = 985; py <= 1040; py += 2.5f)
                        for (const float r : {0.0f, 0.75f, 3.0f, 11.0f}) {
                            if (!object->InsideCircle(px, py, r)) continue;
                            const float reach = widest + r;
                            // Strictly less, so a search may drop objects at or beyond widest + r
                            // without losing one the circle touches. For example, a bound of 20
                            // and a radius of 3 must cover every hit within a squared distance of
                            // 529.
                            EXPECT_LT(SquaredDistance(px, py, object->x, object->y), reach * reach)
                                << px << "," << py << " r " << r;
                        }
        }
    // Gone before their templates.
    for (GMapObjectBase* object : objects) {
        object->Flags |= GMapObjectFlags::Removed;
        map->DeleteObject(object);
    }
}

TEST_F(UnitObjectTest, AVerticalForwardKeepsThePreviousTwoDimensionalForward) {
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    unit.SetOrientation(1.5707964f, 0, 0);
    const std::array<float, 2> turned = unit.Forward2d;
    EXPECT_NEAR(turned[1], 1.0f, 1e-6f);
    // Leaning a quarter turn forward points forward straight up.
    unit.Rotate({0, 1, 0}, 0.0f);
    unit.Forward = {0, 0, 1};
    // Turning by zero has the unit work out Forward2d again from the Forward just written. A
    // vertical forward has no direction in the plane, so the old one must stay.
    unit.Rotate({0, 0, 1}, 0.0f);
    EXPECT_EQ(unit.Forward2d, turned);
    // A NaN forward gives no usable direction either and is treated the same way.
    unit.Forward = {std::nanf(""), 0, 0};
    unit.Rotate({0, 0, 1}, 0.0f);
    EXPECT_EQ(unit.Forward2d, turned);
    // A unit built with a vertical forward has no earlier direction to keep, so it starts with {1,
    // 0}. It is made outside the map's NewObject, so the test deletes it itself.
    auto* upright =
        new GUnitObject(GObjectKind::UnitObject, *map, rock, 0, {500, 500, 0}, 0, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(upright->Forward2d, (std::array<float, 2>{1, 0}));
    delete upright;
}

TEST_F(UnitObjectTest, AnimationsWrapAtLoopTimesLengthStopAtTheEndAndTreatLoopZeroAsOne) {
    GAnimation walk(1, "walk");
    walk.length = 1.0f;
    rock.Animations = {{0, &walk}};
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    unit.PlayAnimation(0);
    struct Case {
        int32_t loop;
        float end, start, expected;
    };
    const float none = std::numeric_limits<float>::max();
    // One call advances by 0.25. With loop 1, 0.9 becomes 1.15 and wraps at 1 to 0.15. With loop 2
    // the wrap comes at 2, so 1.9 gives 0.15 but 0.9 goes on to 1.15. Loops 0 and -3 act as 1. An
    // end of 0.5 stops the step from 0.4 at 0.5 instead of reaching 0.65.
    const Case cases[] = {{1, none, 0.9f, 0.15f}, {2, none, 1.9f, 0.15f},  {2, none, 0.9f, 1.15f},
                          {0, none, 0.9f, 0.15f}, {-3, none, 0.9f, 0.15f}, {1, 0.5f, 0.4f, 0.5f}};
    for (const Case& c : cases) {
        unit.AnimationLoop = c.loop;
        unit.AnimationEnd = c.end;
        unit.AnimationPosition = c.start;
        unit.AdvanceUnitAnimation();
        EXPECT_NEAR(unit.AnimationPosition, c.expected, 1e-6f) << c.loop << " " << c.start;
    }
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

TEST_F(UnitObjectTest, HandlersMayNameAnimationsByNumberOrTable) {
    GAnimation a0(1, "a0"), a1(2, "a1"), a2(3, "a2");
    rock.Animations = {{0, &a0}, {1, &a1}, {2, &a2}};
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    Declare({"Pick", "Range", "Fixed", "Backwards"});
    ASSERT_TRUE(Run("Pick = {2, 0, 1} Range = {FirstAni = 1, LastAni = 2} Fixed = {FirstAni = 2, LastAni = 2}"
                    " Backwards = {FirstAni = 2, LastAni = 1}"));
    // The comma expression pushes the number first, so that -1 then refers to it.
    CLuaObjectRef number = state.MakeRef((state.PushNumber(1.7f), -1));
    state.SetTopIndex(0);
    EXPECT_TRUE(unit.CallAnimatedEventHandler(state, "OnX", number));
    // 1.7 is cut down to 1, not rounded to 2.
    EXPECT_EQ(unit.CurAnimation, &a1);
    CLuaObjectRef pick = GlobalRef("Pick");
    // The number picks a place in the table, counted from 1: the third entry of {2, 0, 1} is 1, so
    // a1 plays, and the first is 2, so a2 plays.
    EXPECT_TRUE(unit.CallAnimatedEventHandlerWithNumber(state, "OnX", pick, 3));
    EXPECT_EQ(unit.CurAnimation, &a1);
    EXPECT_TRUE(unit.CallAnimatedEventHandlerWithNumber(state, "OnX", pick, 1));
    EXPECT_EQ(unit.CurAnimation, &a2);
    CLuaObjectRef fixed = GlobalRef("Fixed");
    EXPECT_TRUE(unit.CallAnimatedEventHandler(state, "OnX", fixed));
    EXPECT_EQ(unit.CurAnimation, &a2);
    EXPECT_EQ(test::LogCount("Simple event as table was called"), 1u);
    CLuaObjectRef backwards = GlobalRef("Backwards");
    // Cleared first, so that an animation chosen by mistake would show. A range whose first number
    // exceeds its last picks nothing, yet the handler still counts as called.
    unit.CurAnimation = nullptr;
    EXPECT_TRUE(unit.CallAnimatedEventHandler(state, "OnX", backwards));
    EXPECT_EQ(unit.CurAnimation, nullptr);
    CLuaObjectRef range = GlobalRef("Range");
    // The pick within a range may differ from call to call, so the test repeats it and accepts
    // either end.
    for (int k = 0; k < 20; ++k) {
        unit.CallAnimatedEventHandler(state, "OnX", range);
        EXPECT_TRUE(unit.CurAnimation == &a1 || unit.CurAnimation == &a2);
    }
    EXPECT_EQ(unit.AnimationLoop, 1);
    CLuaObjectRef empty;
    // Only a handler that is not set at all reports false.
    EXPECT_FALSE(unit.CallAnimatedEventHandler(state, "OnX", empty));
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

TEST_F(UnitObjectTest, ARefreshedWalkMeshKeepsExactlyItsNewLiftsAfterOneRebuild) {
    rock.WalkMesh = path_test::load_mesh(path_test::flat_square(64, 10));
    ASSERT_NE(rock.WalkMesh, nullptr);
    rock.SetCollisionRadius(2);
    // Without the unit's own collision, the walk mesh is what is being measured here.
    rock.HasCollision = false;
    Step();
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    ASSERT_TRUE(unit.Flags & GMapObjectFlags::WalkMeshPlaced);
    ASSERT_FALSE(unit.GetWalkMesh().expired());
    Step();
    const size_t liftsBefore = map->PathMap()->lifts().size();
    // The mesh runs from the unit's position to 1064 on both axes, so 1032 is its middle, with
    // full clearance. 1060 falls in the last cell before the edge, where clearance is down to 2.
    EXPECT_EQ(Cell(1032, 1032, 1), path_clearance_cap);
    EXPECT_EQ(Cell(1060, 1032, 1), 2);
    unit.SetScale(2, 2, 1);
    const std::weak_ptr<gpath_mesh_instance> placed = unit.GetWalkMesh();
    Step();
    ASSERT_FALSE(placed.expired());
    // At twice the size the mesh ends at 1128: the middle moves to 1064, and 1120 begins the last
    // cell.
    EXPECT_EQ(Cell(1064, 1064, 1), path_clearance_cap);
    EXPECT_EQ(Cell(1120, 1064, 1), 2);
    // A second unit placed at that scale from the start gives the lifts a refresh must leave.
    GUnitObject& twin = MakeUnit(rock, 3000, 3000);
    twin.SetScale(2, 2, 1);
    Step();
    const size_t withTwin = map->PathMap()->lifts().size();
    // The refreshed mesh's level-1 cells match those of the mesh placed at that scale from the start.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(Cell(1000 + 8.0f * k, 1040, 1), Cell(3000 + 8.0f * k, 3040, 1)) << k;
    map->DeleteObject(&twin);
    Step();
    // With the twin there were two equal meshes, so what is left must be exactly half. Lifts left
    // over from the mesh before scaling would make it more.
    EXPECT_EQ(map->PathMap()->lifts().size() * 2, withTwin) << liftsBefore;
    unit.PlaceWalkMesh(false);
    EXPECT_TRUE(unit.GetWalkMesh().expired());
    EXPECT_FALSE(unit.Flags & GMapObjectFlags::WalkMeshPlaced);
}

} // namespace
} // namespace unit_test

namespace unit_test {
namespace {

TEST_F(UnitObjectTest, NaNScalesAndForwardsReachNeitherTheGridNorTheWalkMeshes) {
    const float NaN = std::nanf("");
    rock.SetCollisionRadius(20);
    rock.WalkMesh = path_test::load_mesh(path_test::flat_square(64, 10));
    Step();
    GUnitObject& unit = MakeUnit(rock, 1000, 1000);
    Step();
    ASSERT_EQ(Cell(1000, 1000), 0);
    unit.SetScale(NaN, 1, 1);
    // The scale is stored as given; the NaN has to be caught where the footprint and mesh are
    // worked out from it.
    EXPECT_TRUE(std::isnan(unit.Scale[0]));
    Step();
    std::array<float, 4> box = EmptyBounds2;
    unit.AddCollisionToBounds(box);
    unit.SetScale(1, 1, 1);
    Step();
    // The footprint comes back once the scale is usable again, so the NaN has left nothing behind
    // that blocks later updates.
    EXPECT_EQ(Cell(1000, 1000), 0);
    unit.SetOrientation(NaN, NaN, NaN);
    EXPECT_EQ(unit.Forward2d, (std::array<float, 2>{1, 0}));
    unit.RefreshWalkMesh();
    unit.RefreshCollisionFootprint();
    Step();
    // A NaN in the centre or the radius must count as a miss.
    EXPECT_FALSE(unit.InsideCircle(NaN, 1000, 5));
    rock.SetCollisionWidth(10);
    EXPECT_FALSE(unit.InsideCircle(1000, 1000, NaN));
    unit.RefreshCollisionFootprint();
    Step();
}

} // namespace
} // namespace unit_test

namespace unit_test {
namespace {

TEST_F(UnitObjectTest, WalkMeshNamesOutsideTheResourceTreeAreRefusedWithALogLine) {
    std::vector<std::string> opened;
    // Records each name asked for and supplies no reader, so a test can tell a refused name from
    // one that was looked up and not found.
    set_walk_mesh_file_opener([&opened](const std::string& name) -> std::shared_ptr<stx::abstract_reader> {
        opened.push_back(name);
        return nullptr;
    });
    // The third name climbs two levels from a folder one level deep and so ends above the root.
    // The backslash forms show that both kinds of separator are checked.
    for (const char* outside : {"/etc/walls", "C:\\walls", "Art/../../walls", "..\\walls"}) {
        rock.SetWalkMesh(outside);
        EXPECT_EQ(rock.WalkMesh, nullptr) << outside;
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(test::LogCount("Walk mesh name refused, it leaves the resource tree: /etc/walls"), 1u);
    rock.SetWalkMesh("Art/Walls");
    // An accepted name is put in lower case and given its extension before it is opened.
    EXPECT_EQ(opened, std::vector<std::string>{"art/walls.tww"});
    // The opener refers to the local list of names, so it must be taken out before that list goes.
    set_walk_mesh_file_opener(nullptr);
}

} // namespace
} // namespace unit_test

namespace unit_test {
namespace {

TEST_F(UnitObjectTest, PlacesNearAUnitLieOutsideItsFootprintTowardTheMover) {
    // The whole map's areas, as a loaded scenario queues them.
    map->PathMap()->update_area(GPathMapChange(0, 0, map->WorldWidth(), map->WorldHeight()));
    Step();
    TestCreature& mover = MakeCreature(1500, 1000);
    soldier.SetCollisionRadius(4);
    rock.SetCollisionRadius(20);
    GUnitObject& round = MakeUnit(rock, 1000, 1000);
    GMapLocation place;
    ASSERT_TRUE(round.FindPlaceNear(mover, {1500, 1000, 0}, 0, place));
    // The first ring starts toward the mover: cr + R + 0.1 from the centre.
    EXPECT_NEAR(place.x, 1000 + 4 + 20 + 0.1f, 0.01f);
    EXPECT_NEAR(place.y, 1000, 0.01f);

    GUnitObjectTemplate wall("Wall");
    wall.SetCollisionWidth(30);
    wall.SetCollisionLength(10);
    GUnitObject& box = MakeUnit(wall, 3000, 3000);
    ASSERT_TRUE(box.FindPlaceNear(mover, {3500, 3000, 0}, 0, place));
    // Around the rectangle: beyond its half width along forward.
    EXPECT_GT(place.x, 3030.0f);
    map.reset();
}

} // namespace
} // namespace unit_test

namespace unit_test {
namespace {

// Names one object as the editor's placement ghost.
class CursorWorld : public WorldDouble {
public:
    // The cursor object is recognised by its ID alone, so cursor has to be set before the object
    // is created for its construction to be covered.
    bool IsCursorObject(const GMapObjectBase& object) override { return object.ID == cursor; }
    uint32_t cursor = 0;
};

TEST_F(UnitObjectTest, TheCursorObjectNeverChangesThePathMap) {
    CursorWorld cursorWorld;
    test::InstallService(unit_world, &cursorWorld);
    rock.SetCollisionRadius(20);
    // Off in the template, so that turning it on below is a real change and not a call with
    // nothing to do.
    rock.HasCollision = false;
    rock.WalkMesh = path_test::load_mesh(path_test::flat_square(64, 10));
    cursorWorld.cursor = 4242;
    Step();
    GUnitObject& ghost = *static_cast<GUnitObject*>(
        map->NewObject(state, &rock, 4242, {1000, 1000, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0));
    ASSERT_EQ(ghost.ID, 4242u);
    EXPECT_FALSE(ghost.Flags & GMapObjectFlags::WalkMeshPlaced);
    ghost.SetHasCollision(true);
    ghost.SetScale(2, 2, 2);
    // The request is dropped entirely: the flag stays clear, so no later rebuild can stamp the
    // ghost either.
    EXPECT_FALSE(ghost.Flags & GMapObjectFlags::HasCollision);
    EXPECT_TRUE(map->PathMap()->queued_changes().empty());
    map->DeleteObject(&ghost);
    EXPECT_TRUE(map->PathMap()->queued_changes().empty());
    // Any other unit of the template does.
    MakeUnit(rock, 2000, 2000);
    // Collision is off in the template, so it is the placed walk mesh that queues this change.
    EXPECT_FALSE(map->PathMap()->queued_changes().empty());
    // The local double is about to go, so the fixture's own world takes its place again.
    test::InstallService(unit_world, &world);
}

TEST_F(UnitObjectTest, ACoverScaleStretchesTheFootprintOverTheGivenSize) {
    GUnitServicesForUnits services;
    rock.SetCollisionRadius(16);
    GUnitObject& round = MakeUnit(rock, 1000, 1000);
    services.ScaleToCover(round, 64, 32);
    // The footprint is 32 across, so 64 / 32 = 2 and 32 / 32 = 1; the height takes their mean,
    // 1.5.
    EXPECT_EQ(round.Scale, (std::array<float, 3>{2, 1, 1.5f}));
    // The footprint is read when the cover is asked for.
    rock.SetCollisionLength(4);
    rock.SetCollisionWidth(10);
    services.ScaleToCover(round, 40, 4);
    // The full sizes are now 20 by 8, giving 40 / 20 = 2, 4 / 8 = 0.5 and a mean of 1.25. The
    // scale from the first call does not enter into it.
    EXPECT_EQ(round.Scale, (std::array<float, 3>{2, 0.5f, 1.25f}));
}

} // namespace
} // namespace unit_test

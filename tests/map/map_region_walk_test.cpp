// The region walks: elevations of objects standing on a unit's walk mesh, and stuck creatures moved
// to the nearest place the path map has room for.
#include "base/engine_settings.h"
#include "path/gpathmap.h"
#include "search_test_support.h"

namespace map_test {
namespace {

// Stands in for the unit services and keeps the ID of each creature passed to Idle, in call order,
// so a test can check who was idled and in what sequence.
class IdleRecordingServices : public SearchUnitServices {
public:
    void Idle(GMapObjectBase& creature) override { idled.push_back(creature.ID); }
    std::vector<uint32_t> idled;
};

class RegionWalkTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // The service holds a pointer to this fixture's member, so TearDown must take it out again
        // before the fixture is destroyed.
        test::InstallService(unit_services, &recording);
        engine_settings->pathMapUpdatesPerStep = 1000;
    }
    void TearDown() override {
        test::InstallService(unit_services, nullptr);
        SearchTest::TearDown();
    }
    // Terrain vertices [v0, v1] on both axes at the height.
    void Raise(int v0, int v1, int16_t height) {
        // Both ends are included: Raise(0, 40, h) sets 41 by 41 vertices.
        for (int y = v0; y <= v1; ++y)
            for (int x = v0; x <= v1; ++x)
                map->SetElevation(x, y, height);
    }
    IdleRecordingServices recording;
};

TEST_F(RegionWalkTest, ResettleUpdatesEveryObjectOnTheUnitsMeshAndIdlesCreaturesRaisedMoreThanTen) {
    // The two rises sit on either side of the limit: 10 still leaves creatures alone, 11 idles
    // them.
    const struct {
        int16_t rise;
        bool idles;
    } cases[] = {{10, false}, {11, true}};
    for (const auto& c : cases) {
        // The fixture lives through both passes, so IDs recorded in the first would otherwise
        // count in the second.
        recording.idled.clear();
        Raise(0, 40, 0);
        SearchObject& a = Add(SearchList::Creatures, 1000, 1000, 1);
        SearchObject& b = Add(SearchList::Creatures, 1010, 1000, 1);
        SearchObject& marker = Add(SearchList::Markers, 1005, 1000);
        SearchObject& elsewhere = Add(SearchList::Creatures, 1020, 1000, 1);
        SearchObject& outside = Add(SearchList::Creatures, 2000, 1000, 1);
        for (SearchObject* object : {&a, &b, &marker, &outside})
            object->StandingOnID = 7;
        // This creature is inside the rectangle but stands on unit 8, so a call for unit 7 must
        // pass it by.
        elsewhere.StandingOnID = 8;
        RebuildBounds();
        // The ground moves only after the objects are placed at height 0, so the change the
        // resettling sees equals c.rise.
        Raise(0, 40, c.rise);
        map->ResettleObjectsInRect(7, 900, 900, 1100, 1100);
        for (SearchObject* object : {&a, &b, &marker}) {
            EXPECT_FLOAT_EQ(object->Elevation, c.rise) << object->ID;
            EXPECT_EQ(object->StandingOnID, 0u) << object->ID << ": no walk mesh under it";
        }
        EXPECT_EQ(elsewhere.Elevation, 0.0f);
        EXPECT_EQ(outside.Elevation, 0.0f);
        // The later creature comes first, so the order of the walk is checked too. The marker is
        // lifted but never idled.
        const std::vector<uint32_t> expected =
            c.idles ? std::vector<uint32_t>{b.ID, a.ID} : std::vector<uint32_t>{};
        EXPECT_EQ(recording.idled, expected) << c.rise;
    }
}

TEST_F(RegionWalkTest, StuckCreaturesWithoutPathLockMoveToTheNearestFreePlace) {
    // A spike at vertex (62, 62) blocks the path cells round (1984, 1984).
    map->SetElevation(62, 62, 2000);
    map->PathMap()->update_area(GPathMapChange(0, 0, map->WorldWidth(), map->WorldHeight()));
    map->UpdatePathMap(false);
    SearchObject& stuck = Add(SearchList::Creatures, 1984, 1984, 1);
    // One unit from the stuck creature and inside the same rectangle, so the PathLock flag is what
    // keeps it in place.
    SearchObject& locked = Add(SearchList::Creatures, 1985, 1984, 1);
    locked.Flags |= GMapObjectFlags::PathLock;
    SearchObject& free = Add(SearchList::Creatures, 1000, 1000, 1);
    // The same radius of 4 is used below to check that the new place has room.
    recording.pathingRadius[stuck.ID] = 4;
    map->RelocateStuckCreatures(1500, 1500, 2500, 2500);
    EXPECT_NE(stuck.x, 1984.0f);
    EXPECT_TRUE(map->PathMap()->has_clearance({stuck.x, stuck.y, 0}, 4));
    EXPECT_EQ(locked.x, 1985.0f);
    EXPECT_EQ(free.x, 1000.0f);
    EXPECT_EQ(recording.idled, std::vector<uint32_t>{stuck.ID});
    // The rectangle's edges count; a creature just beyond them is left.
    SearchObject& edge = Add(SearchList::Creatures, 1990, 1984, 1);
    // The edge at 1989.5 falls half a unit short of x 1990; the next call ends exactly on 1990 and
    // moves the creature.
    map->RelocateStuckCreatures(1500, 1500, 1989.5f, 2500);
    EXPECT_EQ(edge.x, 1990.0f);
    map->RelocateStuckCreatures(1500, 1500, 1990, 2500);
    EXPECT_NE(edge.x, 1990.0f);
}

} // namespace
} // namespace map_test

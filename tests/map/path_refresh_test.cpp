// The map's path-map refresh: terrain stamped into the ground level by slope and water line, and at
// most the setting's number of queued regions applied per call.
#include "map_test_support.h"

#include "base/engine_settings.h"
#include "path/gpathmap.h"

namespace map_test {
namespace {

class PathRefreshTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        engine_settings->pathMapUpdatesPerStep = 1;
    }

    // Terrain cell (5, 5) rises by `rise` per path cell (8 units) towards +x, from height 0.
    static void SlopeCell(GAIMap& map, int16_t rise) {
        for (int32_t y = 5; y <= 6; ++y) {
            map.SetElevation(5, y, 0);
            map.SetElevation(6, y, static_cast<int16_t>(4 * rise));
        }
    }
    static void QueueRegion(GAIMap& map, float x0, float y0, float x1, float y1) {
        map.PathMap()->update_area(GPathMapChange(x0, y0, x1, y1));
    }
    // Ground-level path cell (i, j) of terrain cell (5, 5).
    static uint8_t GroundCell(const GAIMap& map, uint32_t i, uint32_t j) {
        return map.PathMap()->grid(0).get(20 + i, 20 + j);
    }
};

TEST_F(PathRefreshTest, APathCellRisingMoreThanThirteenUnitsAlongASideIsBlocked) {
    const struct {
        int16_t rise;
        bool blocked;
    } cases[] = {{0, false}, {13, false}, {14, true}, {-14, true}};
    for (const auto& c : cases) {
        const auto map = NewMap(32, 32);
        SlopeCell(*map, c.rise);
        QueueRegion(*map, 160, 160, 191, 191);
        map->UpdatePathMap(false);
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(GroundCell(*map, i, j) == 0, c.blocked) << c.rise << " at " << i << "," << j;
    }
}

TEST_F(PathRefreshTest, OnlyCellsAcrossTheLineUnderTheWaterSurfaceAreBlocked) {
    const auto map = NewMap(32, 32);
    SlopeCell(*map, 10);
    GWaterRecord water;
    water.surface = 25; // the line lies 10 under it, at 15: inside the second path cell's 10..20
    map->SetWater(5, 5, water);
    QueueRegion(*map, 160, 160, 191, 191);
    map->UpdatePathMap(false);
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_NE(GroundCell(*map, 0, j), 0) << "wholly under the line: left as it was";
        EXPECT_EQ(GroundCell(*map, 1, j), 0);
        EXPECT_NE(GroundCell(*map, 2, j), 0);
        EXPECT_NE(GroundCell(*map, 3, j), 0);
    }
}

TEST_F(PathRefreshTest, EachCallAppliesAtMostTheSettingsNumberOfRegions) {
    for (uint32_t limit : {1u, 2u}) {
        engine_settings->pathMapUpdatesPerStep = limit;
        const auto map = NewMap(64, 64);
        const size_t before = map->PathMap()->queued_changes().size();
        for (int region = 0; region < 3; ++region)
            QueueRegion(*map, 100.0f * region, 0, 100.0f * region + 50, 50);
        size_t queued = before + 3;
        for (int call = 0; queued > 0 && call < 4; ++call) {
            map->UpdatePathMap(true);
            queued -= std::min<size_t>(queued, limit);
            EXPECT_EQ(map->PathMap()->queued_changes().size(), queued) << limit << " call " << call;
        }
    }
}

} // namespace
} // namespace map_test

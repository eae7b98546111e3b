// The rectangle enumeration exports: the current map's objects inside a rectangle, bounds included,
// appended to one list that Next drains; objects deleted while listed are passed over.
#include "scenario_fixture.h"

#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_marker_object.h"
#include "quellmar_api.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ObjectsInRectExport : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        map = scenario->Maps().Add("First", 64, 64);
    }
    void TearDown() override {
        DropScenario();
        ScenarioFixture::TearDown();
    }
    GMapObjectBase* Make(float x, float y) {
        return map->NewObject(state, &markerTemplate, scenario->NextObjectID("Flag"), {x, y, 0}, 0.0f,
                              {1, 0, 0}, {0, 0, 1}, 0);
    }
    // Start, then Next until null: the objects handed out in order.
    std::vector<void*> Enumerate(float x1, float y1, float x2, float y2, int32_t& count) {
        std::vector<void*> seen;
        for (void* object = Quellmar_StartObjectsInRectEnum(x1, y1, x2, y2, &count); object;
             object = Quellmar_NextObjectsInRectEnum())
            seen.push_back(object);
        return seen;
    }
    GMarkerObjectTemplate markerTemplate{"Flag"};
    GAIMap* map = nullptr;
};

TEST_F(ObjectsInRectExport, HandsOutTheObjectsInsideRowByRowWithTheBoundsIncluded) {
    GMapObjectBase* lowerRight = Make(900, 100); // second column of the first row
    GMapObjectBase* edge = Make(100, 100);       // on the rectangle's corner
    GMapObjectBase* upper = Make(300, 700);      // second row
    Make(1200, 100);                             // right of the rectangle
    Make(300, 1100);                             // above it
    int32_t count = -1;
    const std::vector<void*> seen = Enumerate(100, 100, 1000, 1000, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(seen, (std::vector<void*>{edge, lowerRight, upper}));
    EXPECT_EQ(Quellmar_NextObjectsInRectEnum(), nullptr) << "a drained list stays empty";
}

TEST_F(ObjectsInRectExport, StartAppendsToWhatAnEarlierWalkLeftAndSkipsDeletedObjects) {
    GMapObjectBase* first = Make(100, 100);
    GMapObjectBase* second = Make(200, 100);
    int32_t count = 0;
    // Most recently linked first within a list.
    EXPECT_EQ(Quellmar_StartObjectsInRectEnum(0, 0, 500, 500, &count), second);
    EXPECT_EQ(count, 2);
    map->DeleteObject(first);
    // The walk left both entries; a new walk appends second again behind them.
    EXPECT_EQ(Quellmar_StartObjectsInRectEnum(150, 50, 250, 150, &count), second);
    EXPECT_EQ(count, 3) << "the gone object's entry still counts until it is reached";
    EXPECT_EQ(Quellmar_NextObjectsInRectEnum(), second) << "the deleted object is passed over";
    EXPECT_EQ(Quellmar_NextObjectsInRectEnum(), nullptr);
}

TEST_F(ObjectsInRectExport, WithoutAScenarioNothingIsWrittenAndNullComesBack) {
    Make(100, 100);
    DropScenario();
    int32_t count = 77;
    EXPECT_EQ(Quellmar_StartObjectsInRectEnum(0, 0, 500, 500, &count), nullptr);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(Quellmar_NextObjectsInRectEnum(), nullptr);
}

} // namespace

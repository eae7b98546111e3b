// The Command functions that act on the drawn scene of the running scenario: selecting a twin by
// reference or by rectangle and the task orders. Without a device the back buffer counts as one
// pixel, so window pixel 1 is the screen's centre (clip 0), pixel 0 clip -2 and pixel 2 clip 2.
#include "interface_fixture.h"

#include "core/scenario_owner.h"
#include "map/g_ai_map.h"
#include "raster/g_mesh.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_input_event.h"
#include "scenario/g_scenario.h"
#include "support/scene_view.h"
#include "units/g_unit_object_template.h"

#include <gtest/gtest.h>

namespace {

class CommandSceneTest : public test::InterfaceFixture {
protected:
    void SetUp() override {
        InterfaceFixture::SetUp();
        Make("DeclareGlobal('Value', 0)");
        mainState.Open();
        scenario = MakeScenario(1, 13, mainState);
        RunningFrameScenario() = scenario;
        map = scenario->Maps().Add("A", 32, 32);
        scene = &MapScene(*map, scenario->DrawnScene().index);
        test::LookDownAt45Degrees(scene->camera);
        // A selection at war with every player (a new summary is allied with all), excluding no sub-type.
        scene->selectionSummary.hasSelection = true;
        scene->selectionSummary.alliedWith.fill(false);
        scene->selectionSummary.excludeMask = 0;
        test::SetSmallBoxBounds(mesh);
    }
    void TearDown() override {
        RunningFrameScenario().reset();
        scenario.reset();
        mainState.Close();
        InterfaceFixture::TearDown();
    }

    // A twin of player 1 standing at (x, y) on the flat ground, its footprint at least 8 units.
    GFXModeledObject& Twin(uint32_t id, uint32_t flags, float x, float y,
                           const GMapObjectBaseTemplate* objectTemplate = nullptr) {
        return test::StandingTwin(*scene, id, objectTemplate ? objectTemplate : &cart, mesh, flags, 1, x, y);
    }

    std::vector<GInputEvent>& Pending() { return ui->pendingCommands; }

    GMesh mesh{3, "box"};
    GUnitObjectTemplate cart{"Cart"};
    LuaState mainState;
    std::shared_ptr<GScenario> scenario;
    GAIMap* map = nullptr;
    GFXScene* scene = nullptr;
};

TEST_F(CommandSceneTest, TaskOnTheTwinUnderTheReleasePoint) {
    Twin(7, GFXTwinFlags::Targetable, 402, 300);
    scene->FinishSectionBounds();
    ASSERT_TRUE(Run("Command:Task(1, 1, 1.9, 1.9, true)"));
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].kind, GInputEventKind::TaskOnObject);
    EXPECT_EQ(Pending()[0].parameters[1].id, 7u);
    EXPECT_EQ(scene->highlights.at(7).timer, 0.5f);
}

TEST_F(CommandSceneTest, TaskToPercentOfMapUsesTheCameraBounds) {
    scene->cameraState.boundsMin = {0, 0};
    scene->cameraState.boundsMax = {1000, 800};
    ASSERT_TRUE(Run("Command:TaskToPercentOfMap(0.5, 0.25, false)"));
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].kind, GInputEventKind::TaskToLocation);
    EXPECT_EQ(Pending()[0].parameters[1].number, 500.0f);
    EXPECT_EQ(Pending()[0].parameters[2].number, 200.0f);
}

TEST_F(CommandSceneTest, SelectUnitTakesSelectableTwinsOnly) {
    Twin(7, GFXTwinFlags::Selectable, 400, 300);
    Twin(8, 0, 420, 300);
    scene->selectedObjects = {3};
    ASSERT_TRUE(Run("Command:SelectUnit('0,0,0,1,8', true)"));
    EXPECT_TRUE(Pending().empty());
    ASSERT_TRUE(Run("Command:SelectUnit('0,0,0,1,7', false)"));
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].kind, GInputEventKind::SelectUnits);
    EXPECT_TRUE(Pending()[0].parameters[0].boolean) << "clear first";
    EXPECT_EQ(Pending()[0].parameters[1].id, 7u);
    EXPECT_EQ(scene->selectedObjects, std::set<uint32_t>{7});
}

TEST_F(CommandSceneTest, SelectFrustumByReferenceFiltersByItsTemplate) {
    GUnitObjectTemplate other{"Other"};
    Twin(7, GFXTwinFlags::Selectable, 400, 300);
    Twin(8, GFXTwinFlags::Selectable, 410, 300);
    Twin(9, GFXTwinFlags::Selectable, 405, 310, &other);
    scene->FinishSectionBounds();
    ASSERT_TRUE(Run("Command:SelectFrustum(0, 0, 2, 2, '0,0,0,1,7', true)"));
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].kind, GInputEventKind::SelectUnits);
    ASSERT_EQ(Pending()[0].parameters.size(), 3u);
    EXPECT_FALSE(Pending()[0].parameters[0].boolean);
    EXPECT_EQ(Pending()[0].parameters[1].id, 7u);
    EXPECT_EQ(Pending()[0].parameters[2].id, 8u);
    EXPECT_EQ(scene->selectedObjects, (std::set<uint32_t>{7, 8}));
}

} // namespace

// The interface members that ask the drawn scene's picking what lies under a window pixel: the
// ground (water counting as ground, walk meshes, the fallback on z = 0) and the selectable twin.
#include "../path/path_test_support.h"
#include "interface_scene_fixture.h"

#include "map/g_ai_map.h"
#include "map/g_water_record.h"
#include "path/gpathmap.h"
#include "raster/g_mesh.h"
#include "render/gfx_modeled_object.h"
#include "support/scene_view.h"
#include "units/g_unit_object_template.h"

#include <gtest/gtest.h>

namespace {

class InterfacePickTest : public test::InterfaceSceneFixture {
protected:
    void SetUp() override {
        InterfaceSceneFixture::SetUp();
        map = scenario->DrawnScene().map;
        test::LookDownAt45Degrees(scene->camera);
        test::SetSmallBoxBounds(mesh);
        ASSERT_TRUE(Run("DeclareGlobal('Level', 0) DeclareGlobal('Name', 0) DeclareGlobal('Count', 0) "
                        "function Count(...) return arg.count end"));
    }

    // A lake surface at height 30 over the vertices of tiles 8 to 16 across and 6 to 12 down, above
    // the flat ground at 0.
    void FillLake() {
        GWaterRecord lake;
        lake.surface = 30;
        for (int32_t y = 6; y <= 12; ++y)
            for (int32_t x = 8; x <= 16; ++x)
                map->SetWater(x, y, lake);
    }

    // A twin of player 2 standing at (x, y) on the ground.
    GFXModeledObject& Twin(uint32_t id, uint32_t flags, float x, float y) {
        return test::StandingTwin(*scene, id, &cart, mesh, flags, 2, x, y);
    }

    // How many results the call gives (-1 when it fails).
    int ResultCount(const std::string& call) {
        if (!Run("Value = Count(" + call + ")")) return -1;
        return static_cast<int>(Number("Value"));
    }

    // "x,y,level" of GetLocationUnderMouse at the pixel, x and y rounded to whole units.
    std::string Location(int x, int y) {
        const std::string call = "local l = Interface:GetLocationUnderMouse(" + std::to_string(x) + ", " +
                                 std::to_string(y) + ") Value = l[1] Other = l[2] Level = l[3]";
        if (!Run(call)) return "<failed> " + LastError();
        return std::to_string(std::lround(Number("Value"))) + "," +
               std::to_string(std::lround(Number("Other"))) + "," +
               std::to_string(std::lround(Number("Level")));
    }

    GAIMap* map = nullptr;
    GMesh mesh{3, "box"};
    GUnitObjectTemplate cart{"Cart"};
};

TEST_F(InterfacePickTest, TheGroundUnderAPixelIsTheScenesPickWithWaterAsGround) {
    EXPECT_EQ(Location(400, 300), "400,300,0") << "the flat ground";
    FillLake();
    EXPECT_EQ(Location(400, 300), "370,300,0") << "the lake's surface, not its bed";
    // The unit highlight asks the same place.
    ASSERT_TRUE(Run("Interface:SetUnitHighLightInRadius(400, 300, 25, 'Cart')")) << LastError();
    EXPECT_NEAR(ui->highlightX, 370.0f, 0.5f);
    EXPECT_NEAR(ui->highlightY, 300.0f, 0.5f);
    EXPECT_EQ(ui->highlightRadius, 25.0f);
}

TEST_F(InterfacePickTest, AWalkMeshAboveTheGroundGivesLevelOne) {
    // A 64-unit deck at height 40 over (330 ... 394, 260 ... 324): the centre ray crosses it at x = 360.
    gpathmap& pathMap = *map->PathMap();
    pathMap.add_instance(5, path_test::translation(330, 260, 40), path_test::translation(-330, -260, -40), 0,
                         0, path_test::load_mesh(path_test::flat_square(64, 0)));
    pathMap.apply_queued_changes(1000, [](gpathmap&, const path_world_rect&) {});
    EXPECT_EQ(Location(400, 300), "360,300,1");
}

TEST_F(InterfacePickTest, NothingWithinReachFallsBackToZEqualsZeroInsideTheMap) {
    // Looking up from beyond the map's corner: the line's point on z = 0 lies behind the eye, further
    // off the map.
    scene->camera.position = {-500.0f, 1.0e6f, 300.0f};
    scene->camera.forward = stx::math::normalize(GCamera::vec3{1, 1, 0.2f});
    scene->camera.Update(800, 600);
    const std::string corner = "1," + std::to_string(std::lround(scene->worldHeight - 1.0f)) + ",0";
    EXPECT_EQ(Location(400, 300), corner);
}

TEST_F(InterfacePickTest, GetSelectionUnderMouseNamesTheSelectableTwinAndItsTemplate) {
    Twin(7, 0, 400, 300);
    scene->FinishSectionBounds();
    EXPECT_EQ(ResultCount("Interface:GetSelectionUnderMouse(400, 300)"), 0) << "not selectable";
    Twin(8, GFXTwinFlags::Selectable, 402, 300);
    scene->FinishSectionBounds();
    ASSERT_TRUE(Run("Value, Name = Interface:GetSelectionUnderMouse(400, 300)")) << LastError();
    EXPECT_EQ(GlobalText("Value"), "0,0,0,2,8");
    EXPECT_EQ(GlobalText("Name"), "Cart");
    // The reference text is what the selection commands read back.
    ASSERT_TRUE(Run("Command:SelectUnit(Value, true)")) << LastError();
    ASSERT_EQ(ui->pendingCommands.size(), 1u);
    EXPECT_EQ(ui->pendingCommands[0].parameters[1].id, 8u);
    // Empty ground: no results at all, not nil.
    EXPECT_EQ(ResultCount("Interface:GetSelectionUnderMouse(20, 20)"), 0);
}

} // namespace

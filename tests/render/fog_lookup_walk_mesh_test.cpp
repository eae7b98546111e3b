// The fog-section lookup by world point and the walk-mesh overlay: which objects add an entry and
// how the overlay draws it.
#include "terrain_map_fixture.h"

#include "path/gpath_mesh_real.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_walk_mesh_overlay.h"
#include "units/g_unit_object_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks how a world point picks its fog section. With sections of 512 units the border lies at 16
// * 512 = 8192, and the index is row * 2 + column, so (100, 9000) is in row 1, column 0, index 2.
// Points outside the map are clamped to its edge, and a NaN coordinate counts as 0: (8192, NaN)
// gives column 1, row 0.
TEST(FogSectionLookup, ThePointIsHeldToTheMapAndFoundRowByRow) {
    // 20 x 20 sections: fog sections in rows of 2, 16 and 4 sections wide.
    TestSceneGrids grids(20, 20);
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    ASSERT_EQ(scene->FogSections().size(), 4u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        uint32_t index;
    };
    for (const Case& c : {Case{9000, 9000, 3}, Case{100, 9000, 2}, Case{9000, 100, 1}, Case{-50, -1e30f, 0},
                          Case{1e9f, 1e9f, 3}, Case{nan, 8191.0f, 0}, Case{8192.0f, nan, 1}}) {
        const GFXFogSectionView* view = scene->FindFogSection(c.x, c.y);
        ASSERT_NE(view, nullptr) << c.x << " " << c.y;
        EXPECT_EQ(view->index, c.index) << c.x << " " << c.y;
    }
    // With no fog sections there is nothing to clamp to, so the lookup returns null.
    TestSceneGrids none(0, 0);
    EXPECT_EQ(none.MakeScene()->FindFogSection(10, 10), nullptr);
}

// Places twins with and without walk meshes in a running map. Start must come before Twin, which
// creates its twins in the view that Start sets.
class WalkMeshOverlay : public test::TerrainFrame {
protected:
    GFXModeledObject& Twin(const GMapObjectBaseTemplate* kind) {
        auto* twin = view->NewTwin<GFXModeledObject>(++lastId_, kind, 1000.0f);
        // Set on every twin here, including those whose template has no mesh, so that the template
        // alone decides whether an entry is added.
        twin->flags |= GFXTwinFlags::HasWalkMesh;
        twin->matrix[3] = 600.0f;
        twin->matrix[7] = 700.0f;
        twin->scale = {2.0f, 1.0f, 1.0f};
        twin->PlaceInSection(*view, 600.0f, 700.0f);
        return *twin;
    }

    // The map's drawn scene; the bridge's walk mesh is one triangle.
    void Start() {
        StartMap(64, 48);
        view = &MapView();
        mesh = std::make_shared<gpath_mesh_real>();
        mesh->vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 5}};
        mesh->indices = {0, 1, 2};
        bridge.WalkMesh = mesh;
    }

    GFXScene* view = nullptr;
    std::shared_ptr<gpath_mesh_real> mesh;
    // The templates are fixture members, so they are still alive when the map and the twins that
    // name them are taken down.
    GUnitObjectTemplate bridge{"Bridge"};
    GUnitObjectTemplate hut{"Hut"};
    uint32_t lastId_ = 0;
};

TEST_F(WalkMeshOverlay, ObjectsWithAWalkMeshAddTheirTransformAndMesh) {
    Start();
    GFXWalkMeshOverlay overlay;
    AddWalkMeshOverlay(overlay, Twin(&bridge));
    AddWalkMeshOverlay(overlay, Twin(&hut));
    AddWalkMeshOverlay(overlay, Twin(nullptr));
    ASSERT_EQ(overlay.size(), 1u) << "only the template with a walk mesh";
    EXPECT_EQ(overlay[0].mesh, mesh);
    // The twin's scale of 2 along x is already multiplied into the first row, beside the
    // translation (600, 700).
    EXPECT_EQ(overlay[0].transform, (GFXMatrix34{2, 0, 0, 600, 0, 1, 0, 700, 0, 0, 1, 0}));

    // An identity view-projection leaves the object's own transform in registers 0 onwards, so its
    // first row can be compared directly.
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ForgetCalls();
    DrawWalkMeshOverlay(overlay, identity, modules.orm.walkMeshVertexShader);
    const auto& draws = Device().CurrentFrame().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].call, D3D9Call::DrawIndexedPrimitiveUP);
    EXPECT_EQ(draws[0].primitiveCount, 1u);
    const auto registers = Device().CurrentFrame().RegistersAt(draws[0], false);
    EXPECT_EQ(registers[0], (D3D9Register{2, 0, 0, 600}));
    EXPECT_EQ(registers[4], (D3D9Register{1, 0, 1, 1})) << "magenta";
    // The overlay has to put the fill mode back, or what is drawn after it would inherit the
    // overlay's mode.
    EXPECT_EQ(Device().State().renderStates[D3DRS_FILLMODE], static_cast<DWORD>(D3DFILL_SOLID))
        << "the fill mode comes back";
}

TEST_F(WalkMeshOverlay, TheFrameFillsAndDrawsTheOverlayOnlyWhileTheSettingIsOn) {
    Start();
    Twin(&bridge);
    // The flag is set after the twin has been placed, so it sits in its section like the first and
    // must be skipped for being detached.
    Twin(&bridge).flags |= GFXTwinFlags::Detached;
    view->FinishSectionBounds();
    // Draws a whole frame and counts the indexed draws from user memory, the call the overlay
    // uses. The setting is read again in each frame, so the same scene gives 0 and then 1.
    const auto walkMeshDraws = [&] {
        FrameOf(*view);
        size_t count = 0;
        for (const D3D9DrawCall& draw : Device().CurrentFrame().Draws())
            count += draw.call == D3D9Call::DrawIndexedPrimitiveUP;
        return count;
    };
    EXPECT_EQ(walkMeshDraws(), 0u);
    switches.drawWalkMesh = true;
    EXPECT_EQ(walkMeshDraws(), 1u) << "the detached twin shows none";
}

} // namespace

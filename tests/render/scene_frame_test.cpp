// The drawn scene's per-frame preparation: the camera source, the flags, the highlights' countdown and
// the sinking scale.
#include "modeled_resources.h"
#include "objects/g_map_object_base_template.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene_frame.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

namespace {

// Runs PrepareSceneFrame on a small scene with known values and checks what it leaves in the
// scene. SetUp fills the inputs and the scene; a test then changes a few fields, prepares a frame
// and reads the camera, flag pool, highlight timer or sink scale back. The last test skips the
// scene and covers the stored rally flag look.
class SceneFrame : public test::ModeledResources {
protected:
    void SetUp() override {
        ModeledResources::SetUp();
        inputs.flagLook.flagTemplate = &flagTemplate;
        inputs.stepFraction = 0.5f;
        inputs.frameSeconds = 0.25f;
        scene->cameraState.target = {600.0f, 600.0f, 0.0f};
        scene->cameraState.angle = 0.0f;
        // At a step fraction of 0.5 the track eye lies halfway: x is (1 + 3) / 2 = 2, so the
        // cinematic case expects (2, 2, 300).
        scene->trackState.position0 = {1.0f, 2.0f, 300.0f};
        scene->trackState.position1 = {3.0f, 2.0f, 300.0f};
        scene->rallyFlags.entries[1] = {10.0f, 10.0f, 0.0f, 0};
        scene->GetHighlight(4);
        scene->sinkOffsets.perStep[4] = 2.0f;
    }
    void TearDown() override {
        // Reset by hand because members are destroyed only after TearDown, when the base fixture
        // has already torn down.
        scene.reset();
        ModeledResources::TearDown();
    }

    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    GTextObjectTemplate flagTemplate{"RallyFlag"};
    GFXFrameInputs inputs;
};

TEST_F(SceneFrame, TheCameraComesFromFlyModeTheTrackOrTheView) {
    struct Case {
        uint8_t flyMode, cinematic;
        GCamera::vec3 eye;
        size_t flags;
    };
    const GCamera::vec3 flyEye{7.0f, 8.0f, 9.0f};
    // The view case runs last, so no earlier case has filled the flag pool when zero is expected.
    for (const Case& c : {Case{1, 1, flyEye, 0}, Case{0, 1, {2.0f, 2.0f, 300.0f}, 0}, Case{0, 0, {}, 1}}) {
        scene->flyMode = c.flyMode;
        scene->cinematic = c.cinematic;
        scene->camera.position = flyEye;
        scene->camera.forward = {1.0f, 0.0f, 0.0f};
        PrepareSceneFrame(*scene, inputs);
        if (c.flyMode || c.cinematic)
            EXPECT_EQ(scene->camera.position, c.eye);
        else
            EXPECT_NEAR(scene->camera.position.z,
                        scene->cameraState.hover * std::sin(scene->cameraState.pitch * 0.0174533f), 1e-2f);
        // Flags are hidden during a cinematic, which fly mode also sets.
        EXPECT_EQ(scene->rallyFlags.pool.size(), c.flags);
    }
}

TEST_F(SceneFrame, HighlightsCountDownAndTheSinkScaleFollowsTheStep) {
    PrepareSceneFrame(*scene, inputs);
    EXPECT_EQ(scene->highlights.at(4).timer, -0.25f);
    EXPECT_EQ(scene->sinkOffsets.scale, 0.5f);
    // No time passes but the step moves on, which shows that the timer and the scale follow
    // separate inputs.
    inputs.frameSeconds = 0.0f;
    inputs.stepFraction = 1.0f;
    PrepareSceneFrame(*scene, inputs);
    EXPECT_EQ(scene->highlights.at(4).timer, -0.25f);
    EXPECT_EQ(scene->sinkOffsets.scale, 1.0f);
}

TEST_F(SceneFrame, RallyFlagResourcesAreKeptWithoutATemplate) {
    GFXFlagLook look = inputs.flagLook;
    look.mesh = animatedMesh.get();
    look.scale = 3.0f;
    GFXSetRallyFlagResources(look);
    EXPECT_EQ(GFXRallyFlagResources().mesh, animatedMesh.get());
    EXPECT_EQ(GFXRallyFlagResources().scale, 3.0f);
    EXPECT_EQ(GFXRallyFlagResources().flagTemplate, nullptr);
    // Clears the stored look, which would otherwise keep a pointer to this fixture's mesh.
    GFXSetRallyFlagResources({});
    EXPECT_EQ(GFXRallyFlagResources().mesh, nullptr);
}

} // namespace

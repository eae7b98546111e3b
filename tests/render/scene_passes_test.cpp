// The frame's pass sequence read from the device: passes in order with their targets and clears, for
// the combinations of hdr, water, border, fog, cinematic, fade and debug view.
#include "render_frame_fixture.h"

#include "modeled_resources.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_modeled_object.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace {

using Lines = std::vector<std::string>;

// Tests start the device through StartPlain or, to keep hdr on, through StartDevice directly. They
// then set scene fields, draw, and compare the recorded lines in order, so an extra, missing or
// swapped device call fails the test.
class ScenePasses : public test::RenderFrameFixture {
protected:
    // Hdr off: the main image goes straight to the back buffer.
    void StartPlain() {
        // Both switches are set before the device starts. Tests that leave them alone see the
        // HDR_Scene target instead of a direct draw to the back buffer.
        Set("ToneMaping", false);
        Set("Bloom", false);
        StartDevice();
    }
};

// The start shared by the full-frame expectations. Stage 0 is emptied first because a texture must
// not be sampled while it is the render target, and the main depth buffer is bound again at the
// end for the passes that follow.
const Lines ShadowPass{"stage 0 none", "target 0 ShadowMapColor", "depth ShadowDepth",
                       "clear colour ffffffff depth 1", "depth mainDepth"};

TEST_F(ScenePasses, PlainFrameWithoutWater) {
    StartPlain();
    Lines expected = ShadowPass;
    expected.insert(expected.end(), {"target 0 backbuffer", "clear colour 00000000 depth 1 stencil 1"});
    EXPECT_EQ(Frame(), expected);
}

TEST_F(ScenePasses, VisibleWaterDrawsTheBelowAndReflectionImages) {
    StartPlain();
    struct Case {
        uint8_t border;
        std::string belowClear;
    };
    // One device serves both cases, so state bound in the first is still bound in the second and
    // their order matters. Without a border the below image keeps its old colour, and just depth
    // and stencil are cleared.
    for (const Case& c :
         {Case{1, "clear colour 00000000 depth 1 stencil 1"}, Case{0, "clear depth 1 stencil 1"}}) {
        scene->waterVisible = 1;
        scene->borderVisible = c.border;
        Lines expected = ShadowPass;
        // Stages 1 and 2 are emptied just before the below and reflection images become targets,
        // for the same reason as stage 0 in the shadow pass.
        expected.insert(expected.end(), {"stage 1 none", "target 0 WaterBelowColor", c.belowClear,
                                         "stage 2 none", "target 0 WaterReflectColor",
                                         "clear depth 1 stencil 1", "target 0 WaterTileNormal"});
        // The normal map's shader stays bound from the first frame.
        if (c.border) expected.push_back("shader ?");
        // The strip of two triangles fills the normal map tile, and only then does the main image
        // begin.
        expected.insert(expected.end(), {"stage 0 none", "draw quad strip 2", "target 0 backbuffer",
                                         "clear colour 00000000 depth 1 stencil 1"});
        EXPECT_EQ(Passes(), expected) << "border " << int{c.border};
    }
}

TEST_F(ScenePasses, HdrWithoutFogSetsAlphaAndPostProcesses) {
    StartDevice();
    scene->fogOfWarOn = 0;
    const Lines frame = Frame();
    // The section ends where the first downscale target is bound, so it holds just what is drawn
    // into the scene target.
    EXPECT_EQ(test::ListingSection(frame, "target 0 HDR_Scene", "target 0 HDR_DownScale4x4"),
              (Lines{"target 0 HDR_Scene", "clear colour 00000000 depth 1 stencil 1", "shader notexture",
                     "stage 0 none", "draw quad strip 2"}));
    // Colour writes go to alpha only for the quad, then back to all four channels.
    const Lines states = test::FrameListing(Device().CurrentFrame(), {}, {D3D9Call::SetRenderState});
    const auto alphaOnly = std::find(states.begin(), states.end(), "state 168=8");
    ASSERT_NE(alphaOnly, states.end());
    // The search starts at the alpha-only write, so a full mask set earlier in the frame cannot
    // pass for the restore. The mask 15 is 1 + 2 + 4 + 8, the last being alpha.
    EXPECT_NE(std::find(alphaOnly, states.end(), "state 168=15"), states.end());
}

TEST_F(ScenePasses, HdrWithFogLeavesAlphaToTheFogPasses) {
    StartDevice();
    scene->fogOfWarOn = 1;
    // The same section as without fog, less the shader, the empty stage and the quad.
    EXPECT_EQ(test::ListingSection(Frame(), "target 0 HDR_Scene", "target 0 HDR_DownScale4x4"),
              (Lines{"target 0 HDR_Scene", "clear colour 00000000 depth 1 stencil 1"}));
}

TEST_F(ScenePasses, FadeAboveZeroDrawsTheFadeQuad) {
    StartPlain();
    scene->trackState.fade0 = 0.0f;
    // Any blend of 0 and this value with a weight above zero is tiny but positive. The quad is
    // therefore tied to a level above zero, not to a visible amount.
    scene->trackState.fade1 = 1e-6f;
    scene->trackState.fadeColour = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(test::ListingSection(Frame(0.5f), "clear colour 00000000"),
              (Lines{"clear colour 00000000 depth 1 stencil 1", "shader notexture", "stage 0 none",
                     "draw quad strip 2"}));
    scene->trackState.fade1 = 0.0f;
    EXPECT_EQ(test::ListingSection(Frame(0.5f), "clear colour 00000000"),
              (Lines{"clear colour 00000000 depth 1 stencil 1"}));
    // 0.2 + (0.6 - 0.2) * 0.25 = 0.3.
    EXPECT_FLOAT_EQ(GFXFadeLevel(0.2f, 0.6f, 0.25f), 0.3f);
}

TEST_F(ScenePasses, DebugViewShowsOneTargetPerMode) {
    StartDevice();
    // Modes 2 to 4 show water images, so the water passes have to run in these frames.
    scene->waterVisible = 1;
    scene->fogOfWarOn = 0;
    // Each from its shader: mode 4 shows the signed normal map.
    const std::tuple<int32_t, std::string, Lines> cases[] = {
        {1, "shader simpletexture", {"shader simpletexture", "stage 0 ShadowMapColor", "draw quad strip 2"}},
        {2, "shader simpletexture", {"shader simpletexture", "stage 0 WaterBelowColor", "draw quad strip 2"}},
        {3,
         "shader simpletexture",
         {"shader simpletexture", "stage 0 WaterReflectColor", "draw quad strip 2"}},
        {4, "shader signedtexture", {"shader signedtexture", "stage 0 WaterTileNormal", "draw quad strip 2"}},
        {5,
         "shader simpletexture",
         {"shader simpletexture", "stage 0 MiniMapUnitTexture", "draw quad strip 2"}},
        // Stage 0 still holds the scene target from the combine.
        {6, "shader simpletexture", {"shader simpletexture", "draw quad strip 2"}},
    };
    // The listing is cut from the debug shader to the frame's end, so the debug quad must also be
    // the last thing drawn.
    for (const auto& [mode, from, lines] : cases) {
        switches.debugViewMode = mode;
        EXPECT_EQ(test::ListingSection(Passes(), from), lines) << "mode " << mode;
    }
    // The fill mode comes back to what it was.
    EXPECT_EQ(RasterGetFillMode(), static_cast<DWORD>(D3DFILL_SOLID));
}

TEST_F(ScenePasses, MinimapAndFogFlagsAdvanceOutsideACinematic) {
    StartPlain();
    // The request has to survive the cinematic frame and be used up by the first frame after it,
    // which then marks the base as pending.
    scene->minimapRedraw = 1;
    scene->minimapBasePending = 0;
    scene->cinematic = 1;
    Frame();
    EXPECT_EQ(scene->minimapRedraw, 1) << "a cinematic redraws neither";
    scene->cinematic = 0;
    Frame();
    EXPECT_EQ(scene->minimapRedraw, 0);
    EXPECT_EQ(scene->minimapBasePending, 1);
    scene->cameraState.moved = 0;
    Frame();
    EXPECT_EQ(scene->minimapBasePending, 0) << "drawn on the frame after the step";
}

// A device reset drops the minimap image with its target: the next frame draws it again, with no
// step to ask for it (none comes while the game is paused).
TEST_F(ScenePasses, TheMinimapImageLostInAResetIsDrawnAgainAtOnce) {
    StartPlain();
    // Each call draws a whole frame and so changes the minimap state. The order and number of
    // calls below are part of the test.
    const auto minimapDrawn = [&] {
        const Lines frame = Frame();
        return std::find(frame.begin(), frame.end(), "target 0 MiniMapUnitTexture") != frame.end();
    };
    scene->minimapBasePending = 1;
    EXPECT_TRUE(minimapDrawn());
    // With the camera marked as not moved and the base already drawn, nothing asks for the image.
    // This is the baseline the frames after the reset are compared with.
    scene->cameraState.moved = 0;
    EXPECT_FALSE(minimapDrawn());
    Device().LoseDevice();
    Device().MakeResettable();
    ASSERT_TRUE(CheckForRestore());
    // Has to follow the successful restore. It leaves the image marked as lost, and that mark
    // alone brings the next draw; the draw clears it, so the last frame is quiet again.
    modules.OnResolutionChanged();
    EXPECT_TRUE(modules.miniMap.ImageLost());
    EXPECT_TRUE(minimapDrawn());
    EXPECT_FALSE(minimapDrawn());
}

TEST_F(ScenePasses, APausedSceneDrawsAtTheNextStepWithoutTime) {
    StartPlain();
    scene->paused = 1;
    // A timer well above zero would show a drop if either argument of the next frame were counted
    // as time. The scale likewise comes out as 1, whatever fraction is passed.
    scene->GetHighlight(4).timer = 1.0f;
    Frame(0.25f, 0.5f);
    EXPECT_EQ(scene->sinkOffsets.scale, 1.0f);
    EXPECT_EQ(scene->highlights.at(4).timer, 1.0f);
}

TEST_F(ScenePasses, FailingDeviceCallsAreLoggedAndTheFrameGoesOn) {
    StartDevice();
    // The failures are armed after the device has started, so they hit the frame and not the
    // setup.
    Device().FailCall(D3D9Call::Clear, 1);
    Device().FailCall(D3D9Call::SetRenderTarget, 1);
    const Lines frame = Frame();
    EXPECT_TRUE(test::LogHas("Raster Error Clear Failed"));
    EXPECT_TRUE(test::LogHas("Raster Error SetRenderTarget Failed"));
    EXPECT_FALSE(test::ListingSection(frame, "target 0 backbuffer").empty());
}

TEST_F(ScenePasses, ALostDeviceDrawsOnAndTheTargetsComeBackAfterTheReset) {
    StartDevice();
    Frame();
    Device().LoseDevice();
    Frame();
    // A lost device cannot be restored until it reports that it can be reset, so the first check
    // fails and the second succeeds.
    EXPECT_FALSE(CheckForRestore());
    Device().MakeResettable();
    EXPECT_TRUE(CheckForRestore());
    modules.OnResolutionChanged();
    const Lines frame = Frame();
    EXPECT_FALSE(test::ListingSection(frame, "target 0 HDR_Scene").empty());
    // With hdr on the back buffer is not cleared: the combine shader follows directly after the
    // target is bound.
    EXPECT_EQ(test::ListingSection(frame, "target 0 backbuffer", "stage 0"),
              (Lines{"target 0 backbuffer", "shader hdr_combine_pass"}));
}

// Targets, back buffer and depth keep their wrappers: once warm a frame makes none, also after a
// reset, whose old wrappers are dropped rather than bound. Warming takes two frames, as the
// adaptation ping-pong draws into its second target only in the second.
TEST_F(ScenePasses, AWarmFrameMakesNoSurfaceWrapperBeforeOrAfterAReset) {
    StartDevice();
    scene->waterVisible = 1;
    scene->fogOfWarOn = 0;
    const auto warmFrameMakesNone = [&](const char* when) {
        Passes();
        Passes();
        // The counter only matters as a difference: it is read after two warming frames and must
        // be unchanged after the third.
        const uint64_t made = Raster().surfaceWrappersMade;
        Passes();
        EXPECT_EQ(Raster().surfaceWrappersMade, made) << when;
        // A wrapper left in the list without a surface would mean that one dropped by the reset is
        // still kept.
        for (const GSurface* wrapper : Raster().surfaces)
            EXPECT_NE(wrapper->surface, nullptr) << when;
    };
    warmFrameMakesNone("first frames");
    Device().LoseDevice();
    Device().MakeResettable();
    ASSERT_TRUE(CheckForRestore());
    modules.OnResolutionChanged();
    // The first frame after the reset must raise the count. Otherwise the later check could pass
    // with wrappers from before the reset still in use.
    const uint64_t beforeReset = Raster().surfaceWrappersMade;
    const Lines frame = Passes();
    EXPECT_GT(Raster().surfaceWrappersMade, beforeReset);
    EXPECT_EQ(test::ListingSection(frame, "target 0 backbuffer", "stage 0"),
              (Lines{"target 0 backbuffer", "shader hdr_combine_pass"}));
    warmFrameMakesNone("after the reset");
}

TEST_F(ScenePasses, MissingShaderFilesAreLoggedOnceAndTheFrameGoesOn) {
    // Removed before the device starts, so no earlier load can have succeeded.
    std::filesystem::remove("Resource/Shader/hdr_gauss15_pass.30.cpsh");
    StartDevice();
    scene->fogOfWarOn = 0;
    Frame();
    // A second frame would log the error again if the failed load were tried anew.
    Frame();
    EXPECT_EQ(test::LogCount(
                  "Raster error couldn't open Pixel Shader \"Resource/Shader/hdr_gauss15_pass.30.cpsh\""),
              1u);
    EXPECT_FALSE(modules.hdr.Shader(HDRShaderGauss15));
}

class ModeledTwinAnimation : public test::ModeledResources {};

TEST_F(ModeledTwinAnimation, TheFrameTimeAdvancesAQuarterSecondPerStepUpToTheEnd) {
    GFXModeledObject_Ani twin(1, nullptr, 100.0f);
    // A full step is worth 0.25 seconds, so half a step gives 1 + 0.125 = 1.125. With the end at
    // 1.1 the same call stops there instead of running past it.
    twin.animationPosition = 1.0f;
    EXPECT_FLOAT_EQ(twin.FrameAnimationTime(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(twin.FrameAnimationTime(0.5f), 1.125f);
    twin.animationEnd = 1.1f;
    EXPECT_FLOAT_EQ(twin.FrameAnimationTime(0.5f), 1.1f);
}

} // namespace

// The frame's off-screen images: their settings, sizes, validation and per-step changes.
#include "render_frame_fixture.h"
#include "support/log_lines.h"

#include "d3d9/d3d9_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using test::LogCount;

// The stored float loses its fraction before it is compared, so 1024.9 counts as 1024. A value off
// the list gives 0, which means no shadows, and is not rounded to the nearest size.
TEST(RenderTargetSettings, OnlyTheListedShadowSizesStand) {
    struct Case {
        float stored;
        int32_t size;
    };
    // Not-a-number and infinity have no integer value, so they must be turned away before the
    // conversion.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c :
         {Case{0, 0}, Case{256, 256}, Case{512, 512}, Case{1024, 1024}, Case{1024.9f, 1024}, Case{2048, 2048},
          Case{4096, 4096}, Case{1000, 0}, Case{8192, 0}, Case{-256, 0}, Case{nan, 0}, Case{INFINITY, 0}})
        EXPECT_EQ(GFXValidShadowMapSize(c.stored), c.size) << c.stored;
}

// Both ends of the range, 0.05 and 4, are still accepted; 0.04 and 4.5 fall just outside. A bad
// scale becomes 1, the full screen size, rather than the nearest limit.
TEST(RenderTargetSettings, WaterScalesOutsideTheSaneRangeCountAsOne) {
    struct Case {
        float stored, scale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c :
         {Case{0.5f, 0.5f}, Case{0.05f, 0.05f}, Case{4.0f, 4.0f}, Case{0.04f, 1.0f}, Case{4.5f, 1.0f},
          Case{0.0f, 1.0f}, Case{-0.5f, 1.0f}, Case{nan, 1.0f}, Case{1e30f, 1.0f}, Case{INFINITY, 1.0f}})
        EXPECT_EQ(GFXValidWaterScale(c.stored), c.scale) << c.stored;
    EXPECT_EQ(GFXScaledSide(1280, 0.5f), 640u);
    // 1 x 0.05 would truncate to 0, and a texture cannot have a side of 0, so the result is held
    // at 1 or more.
    EXPECT_EQ(GFXScaledSide(1, 0.05f), 1u);
}

class RenderTargets : public test::RenderFrameFixture {};

// Reading the settings also writes the missing ones back: get_float succeeds afterwards for keys
// this test never set.
TEST_F(RenderTargets, AFreshStoreGainsTheStartValues) {
    StartDevice();
    float value = 0;
    for (auto [key, start] : {std::pair{"ShadowMapSize", 1024.0f}, std::pair{"WaterBelowScale", 1.0f},
                              std::pair{"WaterReflectScale", 1.0f}}) {
        ASSERT_TRUE(local_saved_data_store->get_float(key, value)) << key;
        EXPECT_EQ(value, start) << key;
    }
    // The white built-in texture takes the shadow map's place when shadows are off, so a different
    // texture here means a real map was made.
    EXPECT_NE(modules.targets.ShadowMap(), Raster().builtIns.colorTextures[ColorWhite]);
    EXPECT_EQ(modules.targets.ShadowMap()->GetWidth(), 1024u);
    ASSERT_TRUE(modules.targets.ShadowDepth());
    EXPECT_EQ(modules.targets.ShadowDepth()->description.Width, 1024u);
    EXPECT_EQ(modules.targets.BelowImage()->GetWidth(), 640u);
    EXPECT_EQ(modules.targets.ReflectImage()->GetHeight(), 480u);
}

TEST_F(RenderTargets, AnInvalidShadowSizeIsWhiteWithoutADepthSurface) {
    // Set before StartDevice, so the modules already find the bad value when they are set up.
    Set("ShadowMapSize", 1000.0f);
    StartDevice();
    EXPECT_EQ(modules.targets.ShadowMapSize(), 0);
    EXPECT_EQ(modules.targets.ShadowMap(), Raster().builtIns.colorTextures[ColorWhite]);
    EXPECT_FALSE(modules.targets.ShadowDepth());
    // Nothing is drawn into the shadow map: the first target of the frame is the back buffer's.
    Set("ToneMaping", false);
    Set("Bloom", false);
    const std::vector<std::string> frame = Frame();
    ASSERT_FALSE(frame.empty());
    // With shadows on, the listing names ShadowMapColor as a target before it reaches mainDepth;
    // here mainDepth comes first.
    EXPECT_EQ(frame[0], "depth mainDepth");
}

// 4096 is on the list of valid sizes, so it is the device's limit of 2048 that turns it down. The
// limit is lowered before the device starts.
TEST_F(RenderTargets, AShadowSizeTheDeviceCannotMakeSwitchesShadowsOffLoggedOnce) {
    D3D9Adapter().caps.MaxTextureWidth = 2048;
    D3D9Adapter().caps.MaxTextureHeight = 2048;
    Set("ShadowMapSize", 4096.0f);
    StartDevice();
    modules.targets.Update();
    modules.targets.Update();
    EXPECT_EQ(modules.targets.ShadowMapSize(), 0);
    EXPECT_EQ(modules.targets.ShadowMap(), Raster().builtIns.colorTextures[ColorWhite]);
    // One line in the log after set-up and two further updates: the refusal is remembered and not
    // reported at every step.
    EXPECT_EQ(LogCount("ShadowMapSize 4096 is larger than the device's textures; shadows are off"), 1u);
    // The refusal is not final: a size that fits brings the shadows back at the next update.
    Set("ShadowMapSize", 2048.0f);
    modules.targets.Update();
    EXPECT_EQ(modules.targets.ShadowMapSize(), 2048);
}

TEST_F(RenderTargets, WaterImagesFollowTheirScalesAndIgnoreBrokenOnes) {
    Set("WaterBelowScale", 0.5f);
    StartDevice(1600, 900);
    EXPECT_EQ(modules.targets.BelowImage()->GetWidth(), 800u);
    EXPECT_EQ(modules.targets.BelowImage()->GetHeight(), 450u);
    // The address of the underlying texture stands for its identity: if it is unchanged after an
    // update, nothing was rebuilt.
    const auto* base = modules.targets.BelowImage()->base.get();
    modules.targets.Update();
    EXPECT_EQ(modules.targets.BelowImage()->base.get(), base) << "the same scale again rebuilds nothing";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Not-a-number differs even from itself, so comparing the raw setting with the last one would
    // see a change at every step and rebuild the image each time. The checked scale, 1 for all
    // three values, has to be compared instead.
    for (float broken : {nan, -2.0f, 1e30f}) {
        Set("WaterReflectScale", broken);
        modules.targets.Update();
        // Taken after the first update, which may rebuild the image; the second, with the same
        // broken setting, must leave it alone.
        const auto* reflect = modules.targets.ReflectImage()->base.get();
        modules.targets.Update();
        EXPECT_EQ(modules.targets.ReflectScale(), 1.0f) << broken;
        EXPECT_EQ(modules.targets.ReflectImage()->base.get(), reflect) << broken;
        EXPECT_EQ(modules.targets.ReflectImage()->GetWidth(), 1600u) << broken;
    }
}

// Set only changes the store. The images follow at Update, so the order is frame, setting, update,
// frame.
TEST_F(RenderTargets, ANewShadowSizeReachesTheShadowPassAfterTheStep) {
    Set("ToneMaping", false);
    Set("Bloom", false);
    StartDevice();
    Frame();
    Set("ShadowMapSize", 2048.0f);
    modules.targets.Update();
    const std::vector<std::string> frame = Frame();
    EXPECT_EQ(modules.targets.ShadowMap()->GetWidth(), 2048u);
    // The section runs from the first marker up to, but not including, the second. Names are taken
    // from the current targets after the frame, so ShadowMapColor is the new 2048 image.
    EXPECT_EQ(test::ListingSection(frame, "stage 0 none", "depth mainDepth"),
              (std::vector<std::string>{"stage 0 none", "target 0 ShadowMapColor", "depth ShadowDepth",
                                        "clear colour ffffffff depth 1"}));
}

// The new size must be in the present parameters before RasterReset, which brings the device back
// with them. Only then can the modules size their images: 800 x 0.5 = 400 wide below, 600 high at
// scale 1 for the reflection.
TEST_F(RenderTargets, AResolutionChangeResizesTheWaterImagesAtTheirScales) {
    Set("WaterBelowScale", 0.5f);
    StartDevice(640, 480);
    Frame();
    Device().LoseDevice();
    Device().MakeResettable();
    Raster().presentParameters.BackBufferWidth = 800;
    Raster().presentParameters.BackBufferHeight = 600;
    RasterReset();
    modules.OnResolutionChanged();
    EXPECT_EQ(modules.targets.BelowImage()->GetWidth(), 400u);
    EXPECT_EQ(modules.targets.ReflectImage()->GetHeight(), 600u);
}

} // namespace

// The HDR post-process: target sizes, pass constants, the luminance chain, adaptation and bloom.
#include "render_frame_fixture.h"
#include "support/log_lines.h"

#include "d3d9/d3d9_adapter.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Checks the HDR chain from its sizes and constants up to whole frames. The size and constant
// tests call plain functions; the frame tests start a device, draw a frame and compare sections of
// the recorded listing. The scene is shrunk to a quarter, from which come both the luminance
// chain, ending in two accumulators that swap roles between frames, and the blurred bloom. The
// final pass combines them into the back buffer, and switching off tone mapping or bloom drops the
// matching passes.
TEST(HDRTargets, SizesFollowTheBackBuffer) {
    struct Case {
        GFXHDRTarget target;
        GFXHDRSize size;
    };
    // The width 1366 is first cut to 1360, so the quarter is 340 and not 341. The bright pass adds
    // a border of one texel on each side: 340 + 2 = 342. Bloom halves the quarter and adds the
    // same border: 340 / 2 + 2 = 172. The luminance sizes do not depend on the back buffer.
    for (const Case& c :
         {Case{HDRScene, {1366, 768}}, Case{HDRDownScale4x4, {340, 192}}, Case{HDRLumSample0, {64, 64}},
          Case{HDRLumSample1, {16, 16}}, Case{HDRLumSample2, {4, 4}}, Case{HDRLumSample3, {1, 1}},
          Case{HDRLumAcum0, {1, 1}}, Case{HDRLumAcum1, {1, 1}}, Case{HDRHighPass, {342, 194}},
          Case{HDRStarPass, {342, 194}}, Case{HDRBloomSource, {172, 98}}, Case{HDRBloomStep2, {172, 98}}}) {
        const GFXHDRSize size = GFXHDRTargetSize(c.target, 1366, 768);
        EXPECT_EQ(size.width, c.size.width) << GFXHDRTargetName(c.target);
        EXPECT_EQ(size.height, c.size.height) << GFXHDRTargetName(c.target);
    }
    // A 1 x 1 back buffer leaves the quarter-size target without a side.
    EXPECT_EQ(GFXHDRTargetSize(HDRDownScale4x4, 1, 1).width, 0u);
    // The halved size is 0 here, so just the two border texels are left.
    EXPECT_EQ(GFXHDRTargetSize(HDRBloomStep0, 1, 1).width, 2u);
}

TEST(HDRConstants, OffsetsMatchTheWorkedNumbers) {
    // The 16 taps sit at texel centres around the middle, x running fastest: the first is (-1.5 /
    // 4, -1.5 / 8) and the fifth moves one row down to -0.5 / 8.
    const auto down = GFXDownscaleOffsets(4, 8);
    EXPECT_EQ(down[0], (GFXVector4{-0.375f, -0.1875f, 0, 0}));
    EXPECT_EQ(down[1], (GFXVector4{-0.125f, -0.1875f, 0, 0}));
    EXPECT_EQ(down[4], (GFXVector4{-0.375f, -0.0625f, 0, 0}));
    EXPECT_EQ(down[15], (GFXVector4{0.375f, 0.1875f, 0, 0}));

    // A 3 x 3 grid with y running fastest, unlike the downscale: entry 1 is (-d, 0), and d is a
    // third of a texel of the 64-wide target.
    const auto initial = GFXExposureInitialOffsets();
    // d = 1/192 = 0.0052083.
    EXPECT_NEAR(initial[0][0], -0.0052083f, 1e-7f);
    EXPECT_NEAR(initial[0][1], -0.0052083f, 1e-7f);
    EXPECT_EQ(initial[1][1], 0.0f);
    EXPECT_NEAR(initial[1][0], -0.0052083f, 1e-7f);
    EXPECT_NEAR(initial[8][0], 0.0052083f, 1e-7f);

    // Again 4 x 4 taps with x fastest, spaced for a source of 4 x 4 texels: -1.5 / 4 = -0.375 and
    // -0.5 / 4 = -0.125.
    const auto final = GFXExposureFinalOffsets();
    EXPECT_EQ(final[1], (GFXVector4{-0.125f, -0.375f, 0, 0}));
    EXPECT_EQ(final[4], (GFXVector4{-0.375f, -0.125f, 0, 0}));
}

TEST(HDRConstants, BlurTapsAndWeightsMatchTheWorkedNumbers) {
    // 13 taps, x outer: (-2,0), (-1,-1), (-1,0), (-1,1), (0,-2) ... weights e^-(x²+y²)/2 normalised:
    // the unscaled sum is 1 + 4 e^-0.5 + 4 e^-1 + 4 e^-2 = 5.438978.
    const auto g13 = GFXGauss13Constants(10, 20);
    EXPECT_FLOAT_EQ(g13[0][0], -0.2f);
    EXPECT_FLOAT_EQ(g13[0][1], 0.0f);
    EXPECT_FLOAT_EQ(g13[1][0], -0.1f);
    EXPECT_FLOAT_EQ(g13[1][1], -0.05f);
    EXPECT_FLOAT_EQ(g13[6][0], 0.0f); // the centre
    EXPECT_FLOAT_EQ(g13[6][1], 0.0f);
    EXPECT_NEAR(g13[13 + 6][0], 1.0f / 5.438978f, 1e-6f);
    // Tap 0 is two texels out and weighs e^-2 before normalising; tap 1 is diagonal, with e^-1.
    // Reading different components shows that the weight is repeated across the vector.
    EXPECT_NEAR(g13[13 + 0][3], 0.135335f / 5.438978f, 1e-6f);
    EXPECT_NEAR(g13[13 + 1][2], 0.367879f / 5.438978f, 1e-6f);
    float sum = 0;
    for (size_t i = 13; i < 26; ++i)
        sum += g13[i][0];
    // Weights that add up to 1 keep the blur from changing the overall brightness.
    EXPECT_NEAR(sum, 1.0f, 1e-6f);

    // 15 taps along (s, s): weight(i) = e^(-i²/18) / sqrt(18 pi) x 2 in rgb, 1 in alpha.
    const float s = 0.70710678f;
    // Entry 0 is the centre, 1 to 7 run along the given direction and 8 to 14 run the opposite
    // way; the weights follow from 15. Tap 7 has its weight at 15 + 7 = 22, and its mirror, tap
    // 14, at 29, which is why those two must be equal.
    const auto g15 = GFXGauss15Constants(100, 50, -s, s);
    EXPECT_EQ(g15[0], (GFXVector4{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(g15[1][0], -s / 100.0f);
    EXPECT_FLOAT_EQ(g15[1][1], s / 50.0f);
    EXPECT_FLOAT_EQ(g15[7][0], -7.0f * s / 100.0f);
    EXPECT_FLOAT_EQ(g15[8][0], s / 100.0f);
    EXPECT_FLOAT_EQ(g15[14][1], -7.0f * s / 50.0f);
    // The centre weight is 2 / sqrt(18 pi) = 0.265962. Because of the factor 2 these weights
    // brighten the image, unlike the 13-tap ones.
    EXPECT_NEAR(g15[15][0], 0.265962f, 1e-6f);
    EXPECT_EQ(g15[15][3], 1.0f);
    EXPECT_NEAR(g15[22][1], 0.0174810f, 1e-6f);
    EXPECT_EQ(g15[29], g15[22]);
}

class HDRFrames : public test::RenderFrameFixture {
protected:
    // The section starts at the line that matches `from` and stops before the one that matches
    // `to`. Part of a line is enough, so "target 0 HDR_LumAcum" finds either accumulator. No match
    // gives an empty list, which the tests use to show that a pass did not run.
    Lines Section(const Lines& frame, const std::string& from, const std::string& to = "") {
        return test::ListingSection(frame, from, to);
    }
};

TEST_F(HDRFrames, TheChainRunsInOrderWithTheAdaptationPingPong) {
    // The size sets the scissor numbers below: a quarter is 160 x 120, so the bright pass draws
    // from 1 to 161 and 121 and leaves its one-texel border black. The bloom targets are half of
    // that, 80 x 60, and end at 81 and 61.
    StartDevice(640, 480);
    // Keeps the fog-of-war passes out of the listing.
    scene->fogOfWarOn = 0;
    const Lines first = Frame();
    // Created black at the first frame with hdr.
    EXPECT_EQ(
        Section(first, "fill", "stage"),
        (Lines{"fill HDR_LumAcum0 ff000000", "fill HDR_LumAcum1 ff000000", "fill HDR_HighPass ff000000",
               "fill HDR_StarPass ff000000", "fill HDR_BloomSource ff000000", "fill HDR_BloomStep0 ff000000",
               "fill HDR_BloomStep1 ff000000", "fill HDR_BloomStep2 ff000000"}));
    // A shader line appears just where the shader changes: HDR_LumSample2 has none because it goes
    // on with the downscale shader of the pass before. Inserting or reordering a pass can
    // therefore also change the lines of the one after it.
    const Lines chain = Section(first, "target 0 HDR_DownScale4x4", "target 0 backbuffer");
    // One pass a line.
    // clang-format off
    const Lines expected{
        "target 0 HDR_DownScale4x4", "shader hdr_downscale4x4", "stage 0 HDR_Scene", "stage 1 none", "stage 2 none", "draw strip 2",
        "target 0 HDR_LumSample0", "shader hdr_exposure_initial", "stage 0 HDR_DownScale4x4", "stage 1 none", "stage 2 none", "draw strip 2",
        "target 0 HDR_LumSample1", "shader hdr_downscale4x4", "stage 0 HDR_LumSample0", "stage 1 none", "stage 2 none", "draw strip 2",
        "target 0 HDR_LumSample2", "stage 0 HDR_LumSample1", "stage 1 none", "stage 2 none", "draw strip 2",
        "target 0 HDR_LumSample3", "shader hdr_exposure_final", "stage 0 HDR_LumSample2", "stage 1 none", "stage 2 none", "draw strip 2",
        // The accumulators swapped: last frame's result is read from stage 1.
        "target 0 HDR_LumAcum0", "shader hdr_blend_exposure", "stage 0 HDR_LumSample3", "stage 1 HDR_LumAcum1", "stage 2 none", "draw strip 2",
        "target 0 HDR_HighPass", "shader hdr_high_pass", "stage 0 HDR_DownScale4x4", "stage 1 HDR_LumAcum0", "stage 2 none", "scissor 1 1 161 121", "draw strip 2",
        "target 0 HDR_StarPass", "shader hdr_gauss13_pass", "stage 0 HDR_HighPass", "stage 1 none", "stage 2 none", "scissor 1 1 161 121", "draw strip 2",
        "target 0 HDR_BloomSource", "stage 0 HDR_StarPass", "stage 1 none", "stage 2 none", "scissor 1 1 81 61", "draw strip 2",
        "target 0 HDR_BloomStep0", "stage 0 HDR_BloomSource", "stage 1 none", "stage 2 none", "scissor 1 1 81 61", "draw strip 2",
        "target 0 HDR_BloomStep1", "shader hdr_gauss15_pass", "stage 0 HDR_BloomStep0", "stage 1 none", "stage 2 none", "scissor 1 1 81 61", "draw strip 2",
        "target 0 HDR_BloomStep2", "stage 0 HDR_BloomStep1", "stage 1 none", "stage 2 none", "scissor 1 1 81 61", "draw strip 2"};
    // clang-format on
    EXPECT_EQ(chain, expected) << ::testing::PrintToString(chain);
    // Stage 2 reads the accumulator written in this same frame, so the image is exposed with the
    // newest adapted luminance and not the previous one.
    EXPECT_EQ(Section(first, "target 0 backbuffer"),
              (Lines{"target 0 backbuffer", "shader hdr_combine_pass", "stage 0 HDR_Scene",
                     "stage 1 HDR_BloomStep2", "stage 2 HDR_LumAcum0", "stage 3 none", "draw strip 2"}));

    // The next frame swaps back: the result goes to the other accumulator.
    const Lines second = Frame();
    EXPECT_EQ(Section(second, "target 0 HDR_LumAcum", "target 0 HDR_HighPass"),
              (Lines{"target 0 HDR_LumAcum1", "shader hdr_blend_exposure", "stage 0 HDR_LumSample3",
                     "stage 1 HDR_LumAcum0", "stage 2 none", "draw strip 2"}));
    EXPECT_EQ(Section(second, "fill"), Lines{}) << "made once, not every frame";
}

TEST_F(HDRFrames, TheResetFlagRestartsAdaptationOnce) {
    StartDevice();
    scene->fogOfWarOn = 0;
    Frame();
    // Set after a first frame, so that the fills made at creation are over and the ones listed
    // below come from the reset alone.
    scene->hdrReset = 1;
    // After one frame's swap the first accumulator's role is held by the target made second.
    EXPECT_EQ(Section(Frame(), "fill", "stage"),
              (Lines{"fill HDR_LumAcum1 ff010101", "fill HDR_LumAcum0 ff010101"}));
    // The frame clears the flag itself; were it left set, adaptation would restart in every frame
    // and never progress.
    EXPECT_EQ(scene->hdrReset, 0);
    EXPECT_EQ(Section(Frame(), "fill"), Lines{});
}

TEST_F(HDRFrames, WithoutToneMappingOnTheMapOnlyTheDownscaleAndBloomRun) {
    StartDevice();
    scene->fogOfWarOn = 0;
    // This is the scene's own setting, while the option that creates the targets stays on, so the
    // chain still runs in part.
    scene->hdrSettings.enabled = 0;
    const Lines frame = Frame();
    // Starting at the luminance samples covers the accumulators as well: neither the measuring nor
    // the adaptation passes run.
    EXPECT_EQ(Section(frame, "target 0 HDR_LumSample", "target 0 backbuffer"), Lines{});
    EXPECT_EQ(Section(frame, "target 0 HDR_HighPass", "stage 1"),
              (Lines{"target 0 HDR_HighPass", "shader hdr_high_pass_notone", "stage 0 HDR_DownScale4x4"}));
    // The combine pass without tone mapping has nothing bound at stage 2, where the luminance
    // would be.
    EXPECT_EQ(Section(frame, "target 0 backbuffer"),
              (Lines{"target 0 backbuffer", "shader hdr_combine_pass_notone", "stage 0 HDR_Scene",
                     "stage 1 HDR_BloomStep2", "stage 2 none", "stage 3 none", "draw strip 2"}));
}

TEST_F(HDRFrames, ABloomScaleOfZeroSkipsTheBrightPassAndTheBlurs) {
    StartDevice();
    scene->fogOfWarOn = 0;
    // Value 3 is the bloom scale. At 0 the bloom would add nothing, so its passes can be left out.
    scene->hdrSettings.values[3] = 0.0f;
    const Lines frame = Frame();
    EXPECT_EQ(Section(frame, "target 0 HDR_HighPass"), Lines{});
    EXPECT_EQ(Section(frame, "target 0 HDR_StarPass"), Lines{});
    // Adaptation goes on, because tone mapping needs the luminance with or without bloom.
    EXPECT_FALSE(Section(frame, "target 0 HDR_LumAcum").empty());
}

// Tone mapping without bloom keeps the HDR targets and tone-maps with a bloom scale of 0; the main
// image never goes into a released target.
TEST_F(HDRFrames, ToneMappingWithoutBloomKeepsTheTargets) {
    // Set before the device starts, so the first frame already runs without bloom.
    Set("Bloom", false);
    StartDevice();
    scene->fogOfWarOn = 0;
    const Lines frame = Frame();
    ASSERT_TRUE(modules.hdr.Created());
    EXPECT_FALSE(Section(frame, "target 0 HDR_Scene").empty());
    EXPECT_FALSE(Section(frame, "target 0 HDR_LumAcum").empty());
    // No bright pass, although its target may exist; the combine below still uses the tone-mapping
    // shader.
    EXPECT_EQ(Section(frame, "target 0 HDR_HighPass"), Lines{});
    EXPECT_EQ(Section(frame, "target 0 backbuffer", "stage 0"),
              (Lines{"target 0 backbuffer", "shader hdr_combine_pass"}));
    // Both off releases them; the frame draws into the back buffer.
    Set("ToneMaping", false);
    // The options are looked at again when a frame is drawn, so this frame releases the targets
    // and must not bind one afterwards.
    const Lines plain = Frame();
    EXPECT_FALSE(modules.hdr.Created());
    EXPECT_EQ(Section(plain, "target 0 HDR"), Lines{});
}

TEST_F(HDRFrames, TheDebugCounterShowsOneTargetInTurn) {
    StartDevice(640, 480);
    scene->fogOfWarOn = 0;
    // The counter is changed between frames on the same device, and the next frame follows it: 14
    // shows no target, 1 shows the quarter-size one.
    switches.hdrDebugCounter = 14;
    EXPECT_EQ(Section(Frame(), "shader simpletexture"), Lines{}) << "14 shows nothing";
    switches.hdrDebugCounter = 1;
    EXPECT_EQ(Section(Frame(), "shader simpletexture"),
              (Lines{"shader simpletexture", "stage 0 HDR_DownScale4x4", "draw quad strip 2"}));
}

TEST_F(HDRFrames, AOneByOneBackBufferDrawsWhatItCanWithoutFault) {
    // The adapter has to list the 1 x 1 mode before the device is started with it.
    D3D9Adapter().modes.push_back({1, 1, 60, D3DFMT_X8R8G8B8});
    StartDevice(1, 1);
    // Confirms that the device took the tiny size; with another size the checks below would test
    // nothing.
    ASSERT_EQ(Raster().presentParameters.BackBufferWidth, 1u);
    scene->fogOfWarOn = 0;
    const Lines frame = Frame();
    // The quarter of 1 is 0, so the texture cannot be created and its pass is left out, while the
    // final pass still reaches the back buffer.
    EXPECT_EQ(Section(frame, "target 0 HDR_DownScale4x4"), Lines{});
    EXPECT_TRUE(test::LogHas("Creating a texture \"HDR_DownScale4x4\"failed with dimensions 0x0"));
    EXPECT_FALSE(Section(frame, "target 0 backbuffer").empty());
}

} // namespace

namespace {

TEST_F(HDRFrames, AFailedFillIsLoggedAndTheFrameGoesOn) {
    StartDevice();
    scene->fogOfWarOn = 0;
    // Armed before the first frame, when the new targets are filled with black, so the failure
    // falls into their creation.
    Device().FailCall(D3D9Call::ColorFill, 1);
    const Lines frame = Frame();
    // The failed fill is reported in the log and does not stop the frame: the combine pass still
    // runs with tone mapping.
    EXPECT_TRUE(test::LogHas("Raster Error ColorFill Failed"));
    EXPECT_EQ(Section(frame, "target 0 backbuffer", "stage 0"),
              (Lines{"target 0 backbuffer", "shader hdr_combine_pass"}));
}

} // namespace

// Outline batches through the software rasteriser: the back buffer they leave is byte for byte the one the
// same outlines leave drawn one by one, and they draw once per run of one colour and full batch.
#include "d3d9/d3d9_rasteriser.h"
#include "raster/g_shader.h"
#include "raster/raster_draw.h"
#include "raster/raster_outline_batch.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "raster_fixture.h"

#include <cstring>
#include <vector>

namespace {

struct Outline {
    RasterPoint2 corners[4];
    float depth;
    RasterColor colour;
};

class OutlineBatchTest : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpDrawingInto(rasteriser_);
    }

    float ClipX(float pixels) { return pixels * 2.0f / static_cast<float>(Raster().backBufferWidth) - 1.0f; }
    float ClipY(float pixels) { return 1.0f - pixels * 2.0f / static_cast<float>(Raster().backBufferHeight); }

    // Translucent colours blended over each other and depths tested, so that a pixel lit twice, or lit in
    // another order, shows. Rectangles share edges and corners, one is a line, one a point, one a
    // quadrilateral that is no rectangle, one reaches off the screen.
    std::vector<Outline> Outlines() {
        const RasterColor colours[3] = {{1, 0, 0, 0.5f}, {0, 1, 0.5f, 0.25f}, {0.2f, 0.4f, 1, 1}};
        std::vector<Outline> outlines;
        auto rect = [&](float l, float t, float r, float b, float depth, const RasterColor& colour) {
            outlines.push_back(
                {{{ClipX(l), ClipY(t)}, {ClipX(r), ClipY(t)}, {ClipX(r), ClipY(b)}, {ClipX(l), ClipY(b)}},
                 depth,
                 colour});
        };
        for (int i = 0; i < 150; ++i) {
            const auto x = static_cast<float>(10 + (i % 15) * 12), y = static_cast<float>(10 + (i / 15) * 9);
            // Runs of one colour, longer than a batch in the middle.
            const RasterColor& colour = colours[i < 20 ? i % 3 : i < 120 ? 2 : i % 2];
            rect(x, y, x + 12, y + 9, 0.1f * static_cast<float>(i % 7), colour);
        }
        rect(5.5f, 5.25f, 200.75f, 120.5f, 0.05f, colours[0]);
        rect(40, 150, 40, 170, 0.3f, colours[1]);
        rect(60, 150, 60, 150, 0.3f, colours[1]);
        rect(-30, -20, 50, 40, 0.2f, colours[2]);
        outlines.push_back({{{ClipX(300), ClipY(150)},
                             {ClipX(360), ClipY(160)},
                             {ClipX(350), ClipY(220)},
                             {ClipX(290), ClipY(190)}},
                            0.4f,
                            colours[0]});
        return outlines;
    }

    std::vector<uint8_t> DrawAndRead(bool batched) {
        RasterClearTargetAndDepth(RasterColor{0, 0, 0, 0}, 1.0f);
        RasterEnableZBuffer();
        RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
        RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
        ForgetCalls();
        RasterOutlineBatch batch;
        for (const Outline& outline : Outlines()) {
            if (batched)
                batch.Add(outline.corners, outline.depth, outline.colour);
            else
                RasterDrawOutline(outline.corners, outline.depth, outline.colour);
        }
        batch.Flush();
        const IDirect3DSurface9& back = *Device().State().renderTargets[0];
        return {back.Bits(), back.Bits() + size_t{back.Pitch()} * back.Desc().Height};
    }

    D3D9Rasteriser rasteriser_;
};

TEST_F(OutlineBatchTest, BatchesLightTheSamePixelsInTheSameOrderAsOutlinesOneByOne) {
    const std::vector<uint8_t> oneByOne = DrawAndRead(false);
    const size_t oneByOneDraws = Device().CurrentFrame().Draws().size();
    ASSERT_EQ(oneByOneDraws, Outlines().size());
    EXPECT_GT(rasteriser_.Pixels(), 0u);
    const std::vector<uint8_t> batched = DrawAndRead(true);
    EXPECT_TRUE(batched == oneByOne);
    // 20 outlines changing colour each time, one run of 100 (63 + 37), 30 changing again, then the five
    // odd shapes in colours 0, 1, 1, 2, 0.
    EXPECT_EQ(Device().CurrentFrame().Draws().size(), 20u + 2u + 30u + 4u);
}

TEST_F(OutlineBatchTest, OutlinesOfAnyDepthShareADrawAndEachKeepsItsCorners) {
    RasterOutlineBatch batch;
    const RasterPoint2 a[4] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    const RasterPoint2 b[4] = {{0, 0}, {0.25f, 0}, {0.25f, -0.25f}, {0, -0.25f}};
    ForgetCalls();
    batch.Add(a, 0.25f, {0, 1, 0, 1});
    batch.Add(b, 0.75f, {0, 1, 0, 1});
    EXPECT_EQ(batch.Count(), 2u);
    batch.Flush();
    EXPECT_EQ(batch.Count(), 0u);
    batch.Flush();
    const D3D9FrameRecord& frame = Device().CurrentFrame();
    ASSERT_EQ(frame.Draws().size(), 1u);
    const D3D9DrawCall& draw = frame.Draws()[0];
    EXPECT_EQ(draw.type, D3DPT_LINELIST);
    EXPECT_EQ(draw.primitiveCount, 8u);
    EXPECT_EQ(draw.vertexShader, Raster().builtIns.quadOutlineShader->shader);
    const std::vector<std::array<float, 4>> c = frame.RegistersAt(draw, false);
    EXPECT_EQ(c[0], (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(c[3], (std::array<float, 4>{0.5f, -0.5f, 0.25f, 1}));
    EXPECT_EQ(c[5], (std::array<float, 4>{0, 0, 0.75f, 1}));
    EXPECT_EQ(c[8], (std::array<float, 4>{0, -0.25f, 0.75f, 1}));
}

} // namespace

// The software rasteriser behind the stand-in device: small frames against reference pictures, coverage
// and threading properties, and bad input that must neither crash nor write outside the target.
#include "d3d9_rasteriser_fixture.h"
#include "d3d9/d3d9_job_runner.h"
#include "d3d9/d3d9_sampler.h"
#include "d3d9/d3d9_triangles.h"
#include "reference_images.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {

using test::ClipVertex;

// A 4 x 4 texture of four coloured 2 x 2 squares, the top-right one a quarter opaque.
std::vector<uint8_t> Checker() {
    // The square's number is its row pair times two plus its column pair: x = 3, y = 1 gives 0 * 2
    // + 1 = 1, the green one with alpha 0x40.
    std::vector<D3DCOLOR> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int square = (y / 2) * 2 + x / 2;
            const D3DCOLOR colours[4] = {0xFFFF0000, 0x4000FF00, 0xFF0000FF, 0xFFFFFFFF};
            texels.push_back(colours[square]);
        }
    return test::BgraBytes(texels);
}

// Public, so that the tables of draws below can reach the helpers.
class RasteriserTest : public test::RasteriserFixture {
public:
    // On a 32 x 32 target one pixel is 2 / 32 = 0.0625 clip units, so whole and half pixel
    // positions are exact in float.
    void SetUp() override { SetUpDevice(32, 32); }

    // The built-in screen quad over pixels [x0, x1) x [y0, y1), texture 0 stretched over it.
    void DrawScreenQuad(float x0, float y0, float x1, float y1, float depth, const float colour[4]) {
        IDirect3DVertexBuffer9* corners = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(20, 0, 0, D3DPOOL_MANAGED, &corners, nullptr), D3D_OK);
        // The vertices carry no positions, only the numbers 0 to 3. The corners themselves travel
        // in the shader constants below.
        const float numbers[5] = {0, 1, 2, 3, 0};
        Fill(corners, numbers, sizeof numbers);
        device_->SetStreamSource(0, Keep(corners), 0, 4);
        device_->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_POSITION, 0}}));
        UseShaders("raster_quad", "raster_simpletexture");
        // Strip order: top-left, top-right, bottom-left, bottom-right.
        const float c[6][4] = {{colour[0], colour[1], colour[2], colour[3]},
                               {X(x0), Y(y0), 0, 0},
                               {X(x1), Y(y0), 1, 0},
                               {X(x0), Y(y1), 0, 1},
                               {X(x1), Y(y1), 1, 1},
                               {depth, 0, 0, 0}};
        // Six registers of four floats: the colour in 0, then the corners as x, y, u, v in 1 to 4,
        // and the depth in 5. The count is in registers, not floats.
        device_->SetVertexShaderConstantF(0, &c[0][0], 6);
        ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }
    void UseAlphaBlending() {
        // The result is source * alpha + target * (1 - alpha). The blend states stay set for the
        // rest of the test, since nothing restores them between draws.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    }
};

constexpr float White[4] = {1, 1, 1, 1};

TEST_F(RasteriserTest, TexturedQuadsSampleNearestAndBilinear) {
    // Point filtering comes first because its result can be worked out by hand; the filtered quad
    // is left to the reference picture.
    device_->SetTexture(0, Texture(4, 4, D3DFMT_A8R8G8B8, Checker()));
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    // Twelve pixels over four texels give three pixels to a texel. The centre of pixel 2 is 0.5 /
    // 12 of the way across, or 0.17 texels, which is texel 0 and so red.
    DrawScreenQuad(2, 2, 14, 14, 0.5f, White);
    // Each texel covers 3 x 3 pixels exactly.
    EXPECT_EQ(At(2, 2), 0xFF0000u);
    // Pixel 13 lies at 11.5 / 12 of the width, or 3.83 texels, so both axes pick texel 3 in the
    // white square.
    EXPECT_EQ(At(13, 13), 0xFFFFFFu);
    // Columns 1 and 14 are the first ones outside the half-open range [2, 14). They would be
    // coloured if the quad were placed half a pixel or more too wide.
    EXPECT_EQ(At(1, 2), 0u);
    EXPECT_EQ(At(14, 13), 0u);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    // Blue is halved, so the picture also shows the colour constant at work. This quad is 14
    // pixels wide, 3.5 to a texel, and pixel centres fall between texel centres, where linear
    // filtering mixes neighbours.
    const float tint[4] = {1, 1, 0.5f, 1};
    DrawScreenQuad(16, 16, 30, 30, 0.5f, tint);
    EXPECT_TRUE(test::MatchesReference(Target(), "textured_quads"));
}

TEST_F(RasteriserTest, AlphaBlendingMixesOverTheTarget) {
    // UsePassThrough binds shaders and the declaration but no blend state, so the order of these
    // two calls does not matter. Both must come before the draws.
    UsePassThrough();
    UseAlphaBlending();
    DrawTriangles(Rect(2, 2, 20, 20, 0xFFFF0000));
    // Alpha 0x80 is 128 / 255, so the opaque red below keeps 255 * 127 / 255 = 127, or 0x7F, in
    // the overlap from 10 to 20.
    DrawTriangles(Rect(10, 10, 30, 30, 0x800000FF));
    // The corners share one green but have alphas of 255, 0 and 64, so the blend factor changes
    // from pixel to pixel and the picture depends on alpha being interpolated.
    std::vector<ClipVertex> triangle = {{X(0), Y(31), 0.5f, 1, 0xFF00FF00, 0, 0},
                                        {X(31), Y(0), 0.5f, 1, 0x0000FF00, 0, 0},
                                        {X(31), Y(31), 0.5f, 1, 0x4000FF00, 0, 0}};
    DrawTriangles(triangle);
    // Half of blue over red.
    EXPECT_EQ(At(12, 12) >> 16, 0x7Fu);
    EXPECT_TRUE(test::MatchesReference(Target(), "alpha_blending"));
}

TEST_F(RasteriserTest, DepthTestKeepsTheNearerOfCrossingSurfaces) {
    // SetUpDevice switched the depth test off and cleared depth to 1.0, so the first surface drawn
    // passes everywhere it covers.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    UsePassThrough();
    // A red plane sloping from near at the left to far at the right, crossed by a flat green one.
    const std::vector<ClipVertex> slope = {{X(0), Y(0), 0.1f, 1, 0xFFFF0000, 0, 0},
                                           {X(32), Y(0), 0.9f, 1, 0xFFFF0000, 0, 0},
                                           {X(0), Y(32), 0.1f, 1, 0xFFFF0000, 0, 0},
                                           {X(0), Y(32), 0.1f, 1, 0xFFFF0000, 0, 0},
                                           {X(32), Y(0), 0.9f, 1, 0xFFFF0000, 0, 0},
                                           {X(32), Y(32), 0.9f, 1, 0xFFFF0000, 0, 0}};
    DrawTriangles(slope);
    DrawTriangles(Rect(4, 4, 28, 28, 0xFF00FF00, 0.5f));
    // The slope's depth is 0.1 + 0.8 * x / 32. At the centre of column 6 that is about 0.26,
    // nearer than the green plane's 0.5, so red stays.
    EXPECT_EQ(At(6, 16), 0xFF0000u);
    // At the centre of column 26 the slope is at about 0.76, behind 0.5, so green replaces it. The
    // two surfaces cross at x = 16.
    EXPECT_EQ(At(26, 16), 0x00FF00u);
    // Drawn again at the same depth, an "equal" test passes exactly where the surface was kept.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    // The same corners and depth as the green rectangle are used, so the interpolated depth has to
    // repeat to the bit for the equal test to pass.
    DrawTriangles(Rect(4, 4, 28, 28, 0xFF0000FF, 0.5f));
    EXPECT_EQ(At(26, 16), 0x0000FFu);
    // Here the buffer still holds the slope's depth, so the equal test fails and the red is
    // untouched.
    EXPECT_EQ(At(6, 16), 0xFF0000u);
    EXPECT_TRUE(test::MatchesReference(Target(), "depth"));
}

// The highlight's two phases: the shape marks the stencil (colour writes off, alpha-tested texture),
// then four one-pixel-shifted copies in the highlight colour draw where the stencil is marked.
TEST_F(RasteriserTest, StencilOutlineDrawsOnlyWhereTheShapeMarked) {
    device_->SetTexture(0, Texture(4, 4, D3DFMT_A8R8G8B8, Checker()));
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // With the function ALWAYS and the pass operation REPLACE, each pixel that gets through writes
    // the reference value 1. A pixel that the alpha test drops leaves the stencil at its cleared
    // 0, which is how the texture's shape gets into the mark.
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILREF, 1);
    device_->SetRenderState(D3DRS_STENCILMASK, 1);
    device_->SetRenderState(D3DRS_STENCILWRITEMASK, 1);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // A pixel passes when its alpha is greater than 127. The squares with alpha 255 do, the
    // top-right one with 0x40 = 64 does not.
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ALPHAREF, 127);
    UsePassThrough("raster_alphaonlytexture");
    // The rectangle is 16 pixels wide over four texels, so each coloured square covers 8 x 8
    // pixels. The unmarked one is columns 16 to 23 and rows 8 to 15.
    DrawTriangles(Rect(8, 8, 24, 24, 0xFFFFFF00));
    EXPECT_EQ(At(12, 12), 0u) << "colour writes were off";

    // From here the stencil is a filter: only pixels that hold 1 pass. The pass operation is still
    // REPLACE, which writes the 1 that is already there, so the copies do not disturb the mark for
    // one another.
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    // All four channels are written again; without this the second phase would leave no colour
    // either.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The copies have alpha 0x80 = 128. Lowering the reference to 0 lets any alpha above zero
    // through and leaves the stencil to decide.
    device_->SetRenderState(D3DRS_ALPHAREF, 0);
    UseAlphaBlending();
    UsePassThrough("raster_notexture");
    // Shifts are in pixels, x then y, three in each direction: left, right, down and up.
    const float shifts[4][2] = {{-3, 0}, {3, 0}, {0, 3}, {0, -3}};
    for (const auto& shift : shifts)
        DrawTriangles(Rect(8 + shift[0], 8 + shift[1], 24 + shift[0], 24 + shift[1], 0x80FFFF00));
    // The quarter-opaque square of the texture failed the alpha test and was never marked.
    EXPECT_EQ(At(20, 10), 0u);
    // This pixel is marked, and the left and upper copies cover it: shifted by -3 they start at 5
    // and end at 21.
    EXPECT_NE(At(10, 10), 0u);
    // Column 4 is left of the shape and also of the leftmost copy, which starts at 8 - 3 = 5.
    EXPECT_EQ(At(4, 10), 0u);
    EXPECT_TRUE(test::MatchesReference(Target(), "stencil_outline"));
}

// Two glyph cells from an atlas whose alpha draws a plus sign, tinted yellow and blended.
TEST_F(RasteriserTest, TextGlyphsShowTheirAtlasCells) {
    // The texels are white throughout; only the alpha differs. Strokes are two texels wide with
    // alpha 255, and the rest is a faint ramp of at most (7 + 7) * 8 = 112, so a wrongly chosen
    // texel shows as a wrong shade.
    std::vector<uint8_t> atlas;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool ink = x == 3 || x == 4 || y == 3 || y == 4;
            atlas.insert(atlas.end(), {255, 255, 255, static_cast<uint8_t>(ink ? 255 : (x + y) * 8)});
        }
    device_->SetTexture(0, Texture(8, 8, D3DFMT_A8R8G8B8, atlas));
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    UseAlphaBlending();
    device_->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}}));
    UseShaders("raster_text", "raster_simpletexture");
    // Each vertex holds a corner as 0 or 1 in x and y. The third number is 0 for the first cell
    // and 2 for the second, in step with the two registers a cell takes, from register 2 on.
    const float corners[2][4][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                    {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}}};
    // Two triangles to a cell, sharing the edge between its second and third corners.
    const uint16_t indices[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    // Register 0 is the yellow tint. Each cell then has a register with its top-left corner and
    // size, and one with its part of the atlas. A width of 16 / 32 clip units is 8 pixels, and the
    // height is negative because clip y points up. The second cell shows the left half of the
    // atlas, 6 pixels wide.
    const float c[6][4] = {{1, 1, 0, 1},
                           {0.5f, 0, 0, 0},
                           {X(4), Y(4), 16.0f / 32, -16.0f / 32},
                           {0, 0, 1, 1},
                           {X(18), Y(12), 12.0f / 32, -16.0f / 32},
                           {0, 0, 0.5f, 1}};
    device_->SetVertexShaderConstantF(0, &c[0][0], 6);
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 8, 4, indices, D3DFMT_INDEX16, corners,
                                              12),
              D3D_OK);
    // The first cell starts at (4, 4) with one pixel to a texel, so this is texel (4, 1), inside
    // the vertical stroke, and the full tint shows.
    EXPECT_EQ(At(8, 5), 0xFFFF00u);
    // This is texel (7, 1) with alpha (7 + 1) * 8 = 64. Blended over black, red and green become
    // 255 * 64 / 255 = 64 = 0x40.
    EXPECT_EQ(At(11, 5), 0x404000u);
    EXPECT_TRUE(test::MatchesReference(Target(), "text"));
}

// A skinned strip of three rows of vertices: the bottom row follows bone 0 (in place), the top row
// bone 1 (moved right and turned), the middle row both by half, through the outline shader's bones.
TEST_F(RasteriserTest, SkinnedMeshFollowsItsBones) {
    // The members are packed in the order the declaration below describes: position at 0, normal
    // at 12, uv at 24, bone numbers at 32 and weights at 36, 40 bytes in all. Changing a member
    // means changing those offsets too.
    struct SkinnedVertex {
        float position[3], normal[3], uv[2];
        uint8_t bones[4], weights[4];
    };
    std::vector<SkinnedVertex> strip;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column) {
            // Integer division gives bone 1 weights of 0, 127 and 255 for the three rows. Bone 0
            // takes 255 minus that, so the two add up to 255 in each row.
            const auto top = static_cast<uint8_t>(row * 255 / 2);
            strip.push_back({{column * 0.5f - 0.25f, row * 0.6f - 0.8f, 0.5f},
                             {0, 0, 1},
                             {0, 0},
                             {0, 1, 0, 0},
                             {static_cast<uint8_t>(255 - top), top, 0, 0}});
        }
    // Bone numbers are read as plain bytes, while the weights use the normalised type, which turns
    // 255 into 1.0.
    device_->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                               {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                               {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                               {0, 32, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                               {0, 36, D3DDECLTYPE_UBYTE4N, 0, D3DDECLUSAGE_BLENDWEIGHT, 0}}));
    UseShaders("object_pln_animated", "raster_notexture");
    const float cosine = std::cos(0.4f), sine = std::sin(0.4f);
    // Registers 2 to 5 hold an identity matrix, 6 to 8 the three rows of bone 0, also identity,
    // and 9 to 11 those of bone 1: a turn by 0.4 radians with a shift of 0.4 in x in the fourth
    // column.
    const float c[12][4] = {{0.2f, 0.8f, 1, 1}, {0, 0, 0, 0},       {1, 0, 0, 0},     {0, 1, 0, 0},
                            {0, 0, 1, 0},       {0, 0, 0, 1},       {1, 0, 0, 0},     {0, 1, 0, 0},
                            {0, 0, 1, 0},       {cosine, -sine, 0, 0.4f}, {sine, cosine, 0, 0}, {0, 0, 1, 0}};
    device_->SetVertexShaderConstantF(0, &c[0][0], 12);
    // Three rows of two vertices make a strip of 6 - 2 = 4 triangles.
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, strip.data(), sizeof(SkinnedVertex)), D3D_OK);
    // The bottom row is at y = -0.8, which is (1 + 0.8) * 16 = 28.8 pixels down, so the centre of
    // pixel row 28 is just inside. The strip spans columns 12 to 19 there.
    EXPECT_NE(At(14, 28), 0u) << "the bottom row stays in place";
    EXPECT_EQ(At(14, 4), 0u) << "the top row moved away";
    EXPECT_TRUE(test::MatchesReference(Target(), "skinned_mesh"));
}

// Every pixel of a square cut into many triangles is drawn exactly once: additive blending of one
// step per triangle leaves one step everywhere, so no edge is drawn twice or left open.
TEST_F(RasteriserTest, SharedEdgesCoverEveryPixelOnce) {
    UsePassThrough();
    // Source and target are simply added. The alpha has no part in it, so each extra layer raises
    // a pixel by the same step.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // A fixed seed repeats the same fan on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inner(0.05f, 0.95f);
    // A fan around an off-grid centre, with off-grid points on the square's boundary.
    const float cx = X(3 + 26 * inner(random)), cy = Y(3 + 26 * inner(random));
    // The boundary points in order, going round the square from its top-left corner, so that
    // neighbours in the list are neighbours on the outline.
    std::vector<std::pair<float, float>> ring;
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 5; ++k) {
            // For k = 0 the random part is multiplied by zero, which puts a point exactly on the
            // corner where the side starts. Without the corners the fan would cut them off and
            // leave pixels open. The other points fall inside their own fifth of the side, so they
            // stay in order.
            const float t = (static_cast<float>(k) + inner(random) * (k ? 1.0f : 0.0f)) / 5.0f;
            const float along = 3 + 26 * t;
            // One entry for each side: top going right, right going down, bottom going left, left
            // going up. The last two use 32 - along, which runs from 29 back to 3.
            const float points[4][2] = {{along, 3}, {29, along}, {32 - along, 29}, {3, 32 - along}};
            ring.emplace_back(X(points[side][0]), Y(points[side][1]));
        }
    std::vector<ClipVertex> fan;
    for (size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        // The remainder joins the last point to the first one and closes the fan.
        const auto& b = ring[(i + 1) % ring.size()];
        // Each of the 20 triangles adds 0x10 to each channel: a pixel drawn twice would read 0x20
        // and a missed one 0x00.
        fan.push_back({cx, cy, 0.5f, 1, 0xFF101010, 0, 0});
        fan.push_back({a.first, a.second, 0.5f, 1, 0xFF101010, 0, 0});
        fan.push_back({b.first, b.second, 0.5f, 1, 0xFF101010, 0, 0});
    }
    DrawTriangles(fan);
    // The square's sides lie on pixel edges 3 and 29, so rows and columns 3 to 28 have their
    // centres inside.
    for (UINT y = 3; y < 29; ++y)
        for (UINT x = 3; x < 29; ++x)
            ASSERT_EQ(At(x, y), 0x101010u) << x << "," << y;
    EXPECT_EQ(At(2, 10), 0u);
    EXPECT_EQ(At(29, 10), 0u);
}

// Without a vertex shader, screen positions draw where they say: a quad from -0.5 to 31.5, as the HDR
// chain draws its passes, covers every pixel of the target once and its texels land on pixel centres.
TEST_F(RasteriserTest, ScreenPositionVerticesCoverTheirPixelsOnce) {
    // The red of texel x is x * 8, at most 31 * 8 = 248, so each column has its own value and a
    // shift by one texel is noticed.
    std::vector<uint8_t> ramp;
    for (int x = 0; x < 32; ++x)
        ramp.insert(ramp.end(), {0, 0, static_cast<uint8_t>(x * 8), 255});
    device_->SetTexture(0, Texture(32, 1, D3DFMT_A8R8G8B8, ramp));
    // POSITIONT marks positions already in pixels, which skip the vertex transform and the
    // viewport.
    device_->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                               {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
    UseShaders("raster_passthrough", "raster_simpletexture");
    // UseShaders binds a pair, so the vertex shader has to be taken off again afterwards; the
    // pixel shader stays bound.
    device_->SetVertexShader(nullptr);
    // Adding to the black target makes a pixel covered twice show double the ramp value.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Pixel centres lie at whole numbers in Direct3D 9 screen positions, so -0.5 to 31.5 spans 32
    // whole pixels. At column x the coordinate u is (x + 0.5) / 32, the centre of texel x.
    const float quad[4][6] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                              {31.5f, -0.5f, 0.5f, 1, 1, 0},
                              {-0.5f, 31.5f, 0.5f, 1, 0, 1},
                              {31.5f, 31.5f, 0.5f, 1, 1, 1}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    for (UINT y = 0; y < 32; ++y)
        for (UINT x = 0; x < 32; ++x)
            ASSERT_EQ(At(x, y), x * 8u << 16) << x << "," << y;
    // Present closes the frame, so that LastFrame describes the draw above.
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    // A draw without a vertex shader is an ordinary case here and must not be counted among those
    // whose software shader was not found.
    EXPECT_EQ(device_->LastFrame().NoShaderDraws(), 0u);
}

// Strips reverse the corner order of every second triangle, so culling has to undo that. Otherwise
// one half of this quad would vanish while the other stayed.
TEST_F(RasteriserTest, CullModesAndStripsKeepTheirWinding) {
    UsePassThrough();
    // A strip of two triangles: its odd triangle counts as wound like the first.
    const std::vector<ClipVertex> strip = {{X(2), Y(2), 0.5f, 1, 0xFF00FF00, 0, 0},
                                           {X(14), Y(2), 0.5f, 1, 0xFF00FF00, 0, 0},
                                           {X(2), Y(14), 0.5f, 1, 0xFF00FF00, 0, 0},
                                           {X(14), Y(14), 0.5f, 1, 0xFF00FF00, 0, 0}};
    // The first triangle goes top-left, top-right, bottom-left, which is clockwise on screen.
    // Culling counter-clockwise faces therefore keeps the strip and culling clockwise ones removes
    // it.
    const struct {
        DWORD cull;
        bool drawn;
    } rows[] = {{D3DCULL_NONE, true}, {D3DCULL_CCW, true}, {D3DCULL_CW, false}};
    for (const auto& row : rows) {
        // The clear to 0 removes the previous row's picture, so that any non-zero colour comes
        // from this row's draw.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        device_->SetRenderState(D3DRS_CULLMODE, row.cull);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip.data(), sizeof(ClipVertex)), D3D_OK);
        // The diagonal runs from (14, 2) to (2, 14), where x + y = 16. Pixel (4, 4) is in the
        // first triangle and (12, 12) in the second, so the two halves are checked apart.
        EXPECT_EQ(At(4, 4) != 0, row.drawn) << "cull " << row.cull;
        EXPECT_EQ(At(12, 12) != 0, row.drawn) << "cull " << row.cull;
    }
}

// Stream 0 repeats the mesh for each instance; stream 1 gives each instance its number, which picks
// the register that moves it.
TEST_F(RasteriserTest, InstancingDrawsEachInstanceFromItsOwnData) {
    // The second argument adds the instance number from stream 1 to the declaration.
    UsePassThrough("raster_notexture", true);
    const std::vector<ClipVertex> quad = Rect(0, 0, 4, 4, 0xFFFFFFFF);
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DVertexBuffer9* numbers = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    device_->CreateVertexBuffer(static_cast<UINT>(quad.size() * sizeof(ClipVertex)), 0, 0, D3DPOOL_MANAGED,
                                &vertices, nullptr);
    device_->CreateVertexBuffer(12, 0, 0, D3DPOOL_MANAGED, &numbers, nullptr);
    device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
    Fill(vertices, quad.data(), quad.size() * sizeof(ClipVertex));
    // Numbering starts at 1, and register 0 holds no offset. An instance that lost its number and
    // read 0 would land at the mesh's own place, which is checked to stay empty.
    const float instanceNumbers[3] = {1, 2, 3};
    Fill(numbers, instanceNumbers, 12);
    const uint16_t list[6] = {0, 1, 2, 3, 4, 5};
    Fill(indices, list, 12);
    device_->SetStreamSource(0, Keep(vertices), 0, sizeof(ClipVertex));
    device_->SetStreamSource(1, Keep(numbers), 0, 4);
    device_->SetIndices(Keep(indices));
    // The low bits of stream 0's setting are the number of instances, three. Stream 1 moves on by
    // one element after each instance instead of after each vertex.
    device_->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 3);
    device_->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    // The target is two clip units wide, so 0.5 moves an instance by 0.5 * 32 / 2 = 8 pixels.
    const float offsets[4][4] = {{0, 0, 0, 0}, {0.5f, 0, 0, 0}, {1.0f, 0, 0, 0}, {1.5f, 0, 0, 0}};
    device_->SetVertexShaderConstantF(0, &offsets[0][0], 4);
    // The counts describe one instance: six vertices and two triangles. The repeat comes from the
    // stream settings alone.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
    // Moved by 8, 16 and 24 pixels; nothing at the mesh's own place.
    EXPECT_EQ(At(1, 1), 0u);
    // Column 9 is one pixel inside the first copy, which covers 8 to 11; 17 and 25 are the same
    // spot in the next two.
    EXPECT_EQ(At(9, 1), 0xFFFFFFu);
    EXPECT_EQ(At(17, 1), 0xFFFFFFu);
    EXPECT_EQ(At(25, 1), 0xFFFFFFu);
}

TEST_F(RasteriserTest, DrawsWithoutASoftwareShaderAreCountedAndDrawNothing) {
    UsePassThrough();
    DrawTriangles(Rect(0, 0, 32, 32, 0xFFFFFFFF));
    // Creating the shader still succeeds, as UseShaders asserts. The unknown name only takes
    // effect when something is drawn.
    UseShaders("raster_passthrough", "no_such_shader");
    DrawTriangles(Rect(0, 0, 32, 32, 0xFF00FF00));
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    const D3D9FrameRecord& frame = device_->LastFrame();
    // The draw with the unknown shader stays in the frame's record, flagged, and does not simply
    // disappear.
    ASSERT_EQ(frame.Draws().size(), 2u);
    EXPECT_FALSE(frame.Draws()[0].noShader);
    EXPECT_TRUE(frame.Draws()[1].noShader);
    EXPECT_EQ(frame.NoShaderDraws(), 1u);
    // White from the first draw remains; green would mean that the second one had drawn.
    EXPECT_EQ(At(5, 5), 0xFFFFFFu);
}

// An 8-bit target would cut the 2 down to 1. The half-float one has to carry it from the texture
// through the shader to memory unchanged.
TEST_F(RasteriserTest, FloatTargetsKeepValuesAboveOne) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT,
                                     &target, nullptr),
              D3D_OK);
    Keep(target);
    device_->SetRenderTarget(0, target->Level(0));
    // The viewport is set to the small target's own size, so clip space maps onto its 8 x 8 pixels
    // and not the back buffer's 32 x 32.
    D3DVIEWPORT9 viewport{0, 0, 8, 8, 0, 1};
    device_->SetViewport(&viewport);
    device_->SetTexture(0, Texture(1, 1, D3DFMT_A16B16G16R16F,
                                   {0x00, 0x40, 0x00, 0x3C, 0x00, 0x38, 0x00, 0x3C})); // (2, 1, 0.5, 1)
    UsePassThrough("raster_textureonly");
    // One triangle covers the whole target: its long side runs from (3, 1) to (-1, -3) and passes
    // through the bottom-right corner (1, -1). All texture coordinates are 0, as the texture has a
    // single texel.
    std::vector<ClipVertex> quad = {{-1, 1, 0.5f, 1, 0, 0, 0},  {3, 1, 0.5f, 1, 0, 0, 0},
                                    {-1, -3, 0.5f, 1, 0, 0, 0}};
    DrawTriangles(quad);
    uint16_t halves[4];
    // The eight bytes of one pixel are compared as raw half bits: 0x4000 is 2, 0x3C00 is 1 and
    // 0x3800 is 0.5.
    std::memcpy(halves, target->Level(0)->PixelAt(3, 3), 8);
    EXPECT_EQ(halves[0], 0x4000);
    EXPECT_EQ(halves[1], 0x3C00);
    EXPECT_EQ(halves[2], 0x3800);
    // The back buffer is bound again before TearDown releases the texture and then the device.
    device_->SetRenderTarget(0, device_->ImplicitBackBuffer());
}

// A lent job runner that runs the jobs last to first on the caller, and counts its runs.
class BackwardsJobs final : public D3D9JobRunner {
public:
    void Run(uint32_t count, const std::function<void(uint32_t)>& job) override {
        // Counts calls to Run, not jobs, which is enough to show that the runner was used.
        ++runs;
        // The test comes before the decrement, so i goes from count - 1 down to 0, and a count of
        // 0 runs nothing without wrapping round.
        for (uint32_t i = count; i-- > 0;)
            job(i);
    }
    // Reports four threads although the jobs run on the caller.
    // DevicesTakeTheAdaptersRunnerWhenMade compares this number with what the device's rasteriser
    // reports.
    unsigned Threads() const override { return 4; }
    int runs = 0;
};

class RasteriserThreadsTest : public test::RasteriserFixture {
protected:
    void SetUp() override { SetUpDevice(160, 120); }
    // A depth test that writes, and blending: a triangle drawn out of order shows.
    void UseDepthAndBlending() {
        // Alpha blending does not commute: half of A over B differs from half of B over A. The
        // depth writes add a second dependence on order, as an early triangle can hide a later
        // one.
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    // Runs draw with 1, 8 and 3 threads of the rasteriser's own and with a lent runner that runs the
    // jobs last to first on the caller (draw is given the thread count, 0 for the lent runner), and
    // expects the same bytes in the target each time.
    void ExpectTheSameBytesOnEveryThreadCount(const std::function<void(unsigned)>& draw) {
        // The runner lives on this function's stack and is lent for the last pass only, so it
        // outlives the draws made with it.
        BackwardsJobs lent;
        std::vector<std::vector<uint8_t>> frames;
        // Zero comes last and stands for the lent runner. std::max turns it into one own thread
        // before the runner is set.
        for (unsigned threads : {1u, 8u, 3u, 0u}) {
            rasteriser_.SetThreads(std::max(threads, 1u));
            if (threads == 0) rasteriser_.SetJobRunner(&lent);
            draw(threads);
            const IDirect3DSurface9& target = Target();
            // The whole surface is copied, alpha included, because the next pass draws over the
            // same target.
            frames.emplace_back(target.Bits(), target.Bits() + size_t{target.Pitch()} * target.Desc().Height);
        }
        rasteriser_.SetThreads(1);
        // Each pass is compared with the single-threaded first one, which serves as the reference.
        EXPECT_EQ(frames[0], frames[1]);
        EXPECT_EQ(frames[0], frames[2]);
        EXPECT_EQ(frames[0], frames[3]);
        // If the rasteriser had ignored the runner, the last comparison would hold without having
        // tested it.
        EXPECT_GT(lent.runs, 0);
    }
};

// Bands are split between the threads; every pixel's value comes from its triangles alone.
TEST_F(RasteriserThreadsTest, OneAndEightThreadsWriteTheSameBytes) {
    // 300 vertices make 100 triangles. Positions reach 1.3, past the clip edge at 1, so some
    // triangles are cut by the target's border. The colours are random in all 32 bits, so the
    // alphas differ too.
    std::vector<ClipVertex> triangles;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-1.3f, 1.3f), depth(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> colour;
    for (int i = 0; i < 300; ++i)
        triangles.push_back({position(random), position(random), depth(random), 1, colour(random), 0, 0});
    UsePassThrough();
    UseDepthAndBlending();
    ExpectTheSameBytesOnEveryThreadCount([&](unsigned) {
        // Clearing colour and depth inside the callback gives each pass the same start; depth left
        // over from the pass before would reject triangles.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        DrawTriangles(triangles);
    });
    // Equal frames would also result from drawing nothing, so some pixels must have been written.
    EXPECT_GT(rasteriser_.Pixels(), 0u);
}

// Large draws are shaded and set up on the workers in runs; blending shows any triangle drawn out of
// order. An instanced indexed list (runs that cross instances) and a long strip (odd triangles swap
// corners), on 1, 8 and 3 threads and a lent runner.
TEST_F(RasteriserThreadsTest, WorkersShadeAndSetUpLargeDrawsInOrder) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> position(-1.1f, 1.1f), nudge(-0.08f, 0.08f), depth(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> colour;
    std::vector<ClipVertex> mesh, strip;
    // Each triangle's corners are nudged by at most 0.08 from one random point. That keeps the
    // triangles small and lets many be drawn without the last few hiding the rest.
    for (int i = 0; i < 600; ++i) {
        const float x = position(random), y = position(random);
        for (int k = 0; k < 3; ++k)
            mesh.push_back({x + nudge(random), y + nudge(random), depth(random), 1, colour(random), 0, 0});
    }
    // 3002 vertices give 3000 triangles. The alternating offset of 0.1 makes the strip zigzag,
    // which gives its triangles some width.
    for (int i = 0; i < 3002; ++i)
        strip.push_back({position(random) * 0.3f + (i % 2 ? 0.1f : -0.1f), position(random), depth(random), 1,
                         colour(random), 0, 0});
    constexpr UINT Instances = 12;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DVertexBuffer9* numbers = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    device_->CreateVertexBuffer(static_cast<UINT>(mesh.size() * sizeof(ClipVertex)), 0, 0, D3DPOOL_MANAGED, &vertices,
                                nullptr);
    device_->CreateVertexBuffer(Instances * 4, 0, 0, D3DPOOL_MANAGED, &numbers, nullptr);
    device_->CreateIndexBuffer(static_cast<UINT>(mesh.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
    Keep(vertices);
    Keep(numbers);
    Keep(indices);
    Fill(vertices, mesh.data(), mesh.size() * sizeof(ClipVertex));
    // One more register than there are instances, as numbering starts at 1 and register 0 stays
    // zero.
    std::vector<float> instanceNumbers(Instances), offsets(4 * (Instances + 1), 0.0f);
    std::vector<uint16_t> list(mesh.size());
    for (UINT i = 0; i < Instances; ++i) {
        instanceNumbers[i] = static_cast<float>(i + 1);
        // Only x is set, the first float of register i + 1. Instance 0 stays in place and instance
        // 11 moves by 0.22, so the copies overlap and their order shows in the blend.
        offsets[4 * (i + 1)] = 0.02f * static_cast<float>(i);
    }
    // The indices simply count up. The mesh has 600 * 3 = 1800 vertices, well within 16 bits.
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<uint16_t>(i);
    Fill(numbers, instanceNumbers.data(), Instances * 4);
    Fill(indices, list.data(), list.size() * 2);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetVertexShaderConstantF(0, offsets.data(), Instances + 1);
    ExpectTheSameBytesOnEveryThreadCount([&](unsigned threads) {
        // Without the reset, the triangle count checked at the end would include earlier passes.
        rasteriser_.ResetCounts();
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        // The instanced setup is bound anew on each pass, because the second half replaces the
        // shaders and declaration, and in Direct3D 9 a DrawPrimitiveUP call also clears stream 0.
        UsePassThrough("raster_notexture", true);
        device_->SetStreamSource(0, vertices, 0, sizeof(ClipVertex));
        device_->SetStreamSource(1, numbers, 0, 4);
        device_->SetIndices(indices);
        device_->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | Instances);
        device_->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
        // 600 triangles times 12 instances make 7200, read from one draw.
        ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mesh.size()), 0,
                                                static_cast<UINT>(mesh.size() / 3)),
                  D3D_OK);
        // A frequency of 1 is the ordinary setting. The strip that follows must not be taken for
        // an instanced draw.
        device_->SetStreamSourceFreq(0, 1);
        device_->SetStreamSourceFreq(1, 1);
        UsePassThrough();
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(strip.size() - 2),
                                           strip.data(), sizeof(ClipVertex)),
                  D3D_OK);
        // Up to 7200 + 3000 triangles can count. The bound is far lower, leaving room for those
        // that are off the target or dropped, but it still rules out a pass that drew only the
        // strip.
        EXPECT_GT(rasteriser_.Triangles(), 4000u) << threads << " threads";
    });
}

// Held draws from buffers are read beside the bands: a band may reach a draw before any job has read it
// (the lent runner hands out the last jobs, the bands, first). Two frames of different triangles from the
// same buffers, so that a draw drawn before it is read would show the first frame's triangles; blending
// and a depth test show any triangle out of order.
TEST_F(RasteriserThreadsTest, DrawsReadBesideTheBandsKeepTheirTrianglesAndOrder) {
    constexpr int Draws = 9, TrianglesEach = 150;
    std::mt19937 random(47);
    std::uniform_real_distribution<float> position(-1.2f, 1.2f), nudge(-0.2f, 0.2f), depth(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> colour;
    // Each call goes on with the same random sequence, so the second frame's triangles differ from
    // the first's while the sizes stay equal.
    auto frameOfTriangles = [&] {
        std::vector<std::vector<ClipVertex>> draws(Draws);
        for (std::vector<ClipVertex>& draw : draws)
            for (int i = 0; i < TrianglesEach; ++i) {
                const float x = position(random), y = position(random);
                for (int k = 0; k < 3; ++k)
                    draw.push_back(
                        {x + nudge(random), y + nudge(random), depth(random), 1, colour(random), 0, 0});
            }
        return draws;
    };
    const std::vector<std::vector<ClipVertex>> frames[2] = {frameOfTriangles(), frameOfTriangles()};
    std::vector<IDirect3DVertexBuffer9*> buffers(Draws);
    // One buffer for each draw, used again by both frames. The second frame's data has to replace
    // the first's in the same memory for a late or early read to show.
    for (IDirect3DVertexBuffer9*& buffer : buffers) {
        ASSERT_EQ(device_->CreateVertexBuffer(TrianglesEach * 3 * sizeof(ClipVertex), 0, 0, D3DPOOL_MANAGED,
                                              &buffer, nullptr),
                  D3D_OK);
        Keep(buffer);
    }
    UsePassThrough();
    UseDepthAndBlending();
    ExpectTheSameBytesOnEveryThreadCount([&](unsigned threads) {
        for (const std::vector<std::vector<ClipVertex>>& frame : frames) {
            // The buffers' locks draw the held draws first, so each frame starts from an empty hold.
            for (int i = 0; i < Draws; ++i)
                Fill(buffers[i], frame[i].data(), frame[i].size() * sizeof(ClipVertex));
            // The clear removes the first frame, so the bytes compared afterwards are those of the
            // second frame, drawn from refilled buffers.
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
            // Reset for each frame, so the count checked after the loop is that of the last frame
            // alone.
            rasteriser_.ResetCounts();
            for (int i = 0; i < Draws; ++i) {
                device_->SetStreamSource(0, buffers[i], 0, sizeof(ClipVertex));
                ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, TrianglesEach), D3D_OK);
            }
        }
        // A frame holds 9 * 150 = 1350 triangles and more than half, 675, must count. Some may
        // fall outside the target, as positions reach past the clip edge.
        EXPECT_GT(rasteriser_.Triangles(), Draws * TrianglesEach / 2u) << threads << " threads";
    });
}

// A device made while the adapter lends a job runner runs its own rasteriser's jobs there and starts
// no threads of its own; one made after the runner is withdrawn uses its own threads again.
TEST(RasteriserJobRunner, DevicesTakeTheAdaptersRunnerWhenMade) {
    // This test has no fixture, so it resets the shared adapter itself, before and after.
    D3D9ResetAdapter();
    BackwardsJobs lent;
    D3D9Adapter().rasterise = true;
    // Two differs from the four that the lent runner reports, so the thread count tells which of
    // them a device uses.
    D3D9Adapter().rasterThreads = 2;
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    // The lent runner comes first and null second, so the second device also shows that nothing of
    // the first one's runner was kept.
    for (D3D9JobRunner* runner : {static_cast<D3D9JobRunner*>(&lent), static_cast<D3D9JobRunner*>(nullptr)}) {
        D3D9Adapter().jobs = runner;
        IDirect3DDevice9* device = nullptr;
        const auto window = reinterpret_cast<HWND>(uintptr_t{0x2000});
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &parameters, &device), D3D_OK);
        // Withdrawn straight after creation: the check below passes only if the device took the
        // runner while it was being made.
        D3D9Adapter().jobs = nullptr;
        EXPECT_EQ(device->OwnRasteriser()->Threads(), runner ? lent.Threads() : 2u);
        // Released inside the loop, so the device is gone before the runner, a local of this test.
        device->Release();
    }
    direct3d->Release();
    D3D9ResetAdapter();
}

// The span a row's edge values leave is the run of pixels a test of every pixel finds.
TEST(D3D9CoveredSpan, MatchesATestOfEveryPixel) {
    std::mt19937 random(5);
    // Each of the three edges has a value at pixel 0 and a step per pixel. A pixel is covered when
    // none of the three values is negative.
    std::uniform_int_distribution<int64_t> origin(-5000, 5000), step(-700, 700);
    for (int row = 0; row < 20000; ++row) {
        const std::array<int64_t, 3> o{origin(random), origin(random), origin(random)};
        std::array<int64_t, 3> s{step(random), step(random), step(random)};
        // Every seventh row gets one edge with a step of zero. Such an edge never changes sign
        // along the row: it lets through the whole row or none of it, and there is no crossing to
        // divide for.
        if (row % 7 == 0) s[row % 3] = 0;
        // Widths run from 1 to 97, which includes spans cut short by the end of the row.
        const int64_t width = 1 + row % 97;
        int64_t first, end;
        // The result is half-open, [first, end). An edge with value 10 and step -3 is 1 at pixel 3
        // and -2 at pixel 4, so it ends the span at 4.
        D3D9CoveredSpan(o, s, width, first, end);
        // Holds for empty spans too, so a caller that starts at first does not begin past the row.
        ASSERT_LE(first, width);
        for (int64_t n = 0; n < width; ++n) {
            // Each condition is linear in n and holds on one unbroken run, and so do the three
            // together. That is why a single pair of bounds can stand for the test of every pixel.
            const bool covered = o[0] + s[0] * n >= 0 && o[1] + s[1] * n >= 0 && o[2] + s[2] * n >= 0;
            ASSERT_EQ(covered, n >= first && n < end) << "row " << row << " pixel " << n;
        }
    }
}

// Bad input draws nothing it should not: no crash (ASan watches every access), and nothing outside
// the scissor rectangle changes.
TEST_F(RasteriserTest, BadInputNeitherCrashesNorWritesOutsideTheClip) {
    // Each row is a name for the failure message and a function without captures, which converts
    // to a plain pointer and reaches the fixture through t.
    const struct {
        const char* name;
        void (*draw)(RasteriserTest& t);
    } rows[] = {
        {"no vertex buffer bound",
         [](RasteriserTest& t) {
             t.UsePassThrough();
             t.device_->SetStreamSource(0, nullptr, 0, 0);
             // The call itself must still succeed: a draw with nothing to read is accepted and has
             // no vertices to show.
             EXPECT_EQ(t.device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), D3D_OK);
         }},
        {"indices past the buffer",
         [](RasteriserTest& t) {
             t.UsePassThrough();
             IDirect3DVertexBuffer9* vertices = nullptr;
             IDirect3DIndexBuffer9* indices = nullptr;
             t.device_->CreateVertexBuffer(3 * sizeof(ClipVertex), 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
             t.device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
             const std::vector<ClipVertex> v = t.Rect(0, 0, 32, 32, 0xFFFFFFFF);
             // Rect returns six vertices, but the buffer has room for the first three only.
             t.Fill(vertices, v.data(), 3 * sizeof(ClipVertex));
             // Index 60000 points far past a buffer of three vertices.
             const uint16_t list[3] = {0, 1, 60000};
             t.Fill(indices, list, 6);
             t.device_->SetStreamSource(0, t.Keep(vertices), 0, sizeof(ClipVertex));
             t.device_->SetIndices(t.Keep(indices));
             EXPECT_EQ(t.device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
             // A base of -5 makes the vertex numbers 0 and 1 negative, and 40 triangles starting
             // at index 2 need 120 indices from a list of three.
             EXPECT_EQ(t.device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -5, 0, 3, 2, 40), D3D_OK);
             // A base of 2^30 times the 28 bytes of a vertex does not fit in 32 bits, so byte
             // offsets have to be worked out in a wider type or checked first.
             EXPECT_EQ(t.device_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 1 << 30, 0, 3, 0, 1), D3D_OK);
         }},
        {"zero-area, huge, NaN and infinite triangles",
         [](RasteriserTest& t) {
             const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
             t.UsePassThrough();
             // Five triangles in order: three equal points, corners at 1e30, a NaN corner, an
             // infinite corner, and one with a w close to zero, a negative w, a depth outside the
             // range and texture coordinates that are NaN and infinite.
             t.DrawTriangles({{0, 0, 0.5f, 1, ~0u, 0, 0}, {0, 0, 0.5f, 1, ~0u, 0, 0}, {0, 0, 0.5f, 1, ~0u, 0, 0},
                              {-1e30f, -1e30f, 0.5f, 1, ~0u, 0, 0}, {1e30f, 0, 0.5f, 1, ~0u, 0, 0},
                              {0, 1e30f, 0.5f, 1, ~0u, 0, 0}, {nan, 0, 0.5f, 1, ~0u, 0, 0},
                              {1, 1, 0.5f, 1, ~0u, 0, 0}, {0, 1, 0.5f, 1, ~0u, 0, 0},
                              {inf, -inf, 0.5f, 1, ~0u, 0, 0}, {1, 1, 0.5f, 1, ~0u, 0, 0},
                              {0, 1, 0.5f, 1, ~0u, 0, 0}, {-1, -1, 0.5f, 1e-30f, ~0u, 0, 0},
                              {1, -1, 0.5f, -1, ~0u, 0, 0}, {0, 1, -5, 1, ~0u, nan, inf}});
         }},
        {"viewport reaching past the target",
         [](RasteriserTest& t) {
             // The viewport starts inside the 32 x 32 target and runs to 4020, so the target's own
             // size has to limit the writes.
             D3DVIEWPORT9 viewport{20, 20, 4000, 4000, 0, 1};
             t.device_->SetViewport(&viewport);
             t.UsePassThrough();
             t.DrawTriangles(t.Rect(-100, -100, 5000, 5000, 0xFFFFFFFF));
             // This one begins at x = 2^30, wholly beyond the target.
             D3DVIEWPORT9 far{1u << 30, 7, 100, 100, 0, 1};
             t.device_->SetViewport(&far);
             t.DrawTriangles(t.Rect(0, 0, 32, 32, 0xFFFFFFFF));
         }},
        {"textures of 1 x 1 and 4096 x 4096",
         [](RasteriserTest& t) {
             t.UsePassThrough("raster_textureonly");
             t.device_->SetTexture(0, t.Texture(1, 1, D3DFMT_A8R8G8B8, {1, 2, 3, 4}));
             t.DrawTriangles(t.Rect(0, 0, 32, 32, 0xFFFFFFFF));
             // The empty list copies nothing into the level; only the texture's size matters here.
             t.device_->SetTexture(0, t.Texture(4096, 4096, D3DFMT_A8R8G8B8, {}));
             t.device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
             std::vector<ClipVertex> far = t.Rect(0, 0, 32, 32, 0xFFFFFFFF);
             // u spans -5e8 to 5e8 and v reaches -3e38. Multiplied by 4096 texels, v exceeds the
             // largest float and becomes infinite, so the sampler has to fold it before it can
             // serve as a texel number.
             for (ClipVertex& v : far)
                 v.u = v.u * 1e9f - 5e8f, v.v = -v.v * 3e38f;
             t.DrawTriangles(far);
         }},
        {"points and lines off the target",
         [](RasteriserTest& t) {
             t.UsePassThrough();
             // The first two points lie outside clip space at x = -5 and 5, so the line between
             // them crosses the target from beyond both sides. The last is close to the top-right
             // corner.
             const std::vector<ClipVertex> v = {{-5, 0, 0.5f, 1, ~0u, 0, 0}, {5, 0.3f, 0.5f, 1, ~0u, 0, 0},
                                                {0, 0, 0.5f, 1, ~0u, 0, 0}, {0.99f, 0.99f, 0.5f, 1, ~0u, 0, 0}};
             t.device_->DrawPrimitiveUP(D3DPT_POINTLIST, 4, v.data(), sizeof(ClipVertex));
             t.device_->DrawPrimitiveUP(D3DPT_LINESTRIP, 3, v.data(), sizeof(ClipVertex));
         }},
        {"an instance count nobody would set",
         [](RasteriserTest& t) {
             t.UsePassThrough("raster_notexture", true);
             IDirect3DIndexBuffer9* indices = nullptr;
             t.device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
             t.device_->SetIndices(t.Keep(indices));
             // The mesh is one triangle, repeated 0x3FFFFFFF times, over a thousand million. The
             // draw has to return without working through them all at full cost.
             t.device_->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 0x3FFFFFFF);
             t.device_->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
             EXPECT_EQ(t.device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
             // The rows share one device, so the frequencies go back to normal for whatever draws
             // next.
             t.device_->SetStreamSourceFreq(0, 1);
             t.device_->SetStreamSourceFreq(1, 1);
         }},
    };
    for (const auto& row : rows) {
        // Earlier rows may have moved the viewport, so it is set back to the whole target for each
        // one.
        D3DVIEWPORT9 full{0, 0, 32, 32, 0, 1};
        device_->SetViewport(&full);
        // Direct3D 9 limits Clear to the scissor rectangle while the scissor test is on. It is off
        // here so that the background also reaches the border checked below.
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
        const RECT scissor{8, 8, 24, 24};
        device_->SetScissorRect(&scissor);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        row.draw(*this);
        for (UINT y = 0; y < 32; ++y)
            for (UINT x = 0; x < 32; ++x) {
                // Inside the scissor rectangle a draw may leave any colour; the pixels around it
                // must keep the background.
                if (x >= 8 && x < 24 && y >= 8 && y < 24) continue;
                ASSERT_EQ(At(x, y), 0x123456u) << row.name << " wrote (" << x << ", " << y << ")";
            }
    }
}

// Block-compressed textures decode as the format defines: DXT1 with both colour modes, DXT3's
// explicit alpha and DXT5's interpolated alpha.
TEST(D3D9TexelReaders, DecodeDxtBlocks) {
    // Colour ends: red (0xF800) and blue (0x001F); indices 0, 1, 2, 3 along the first row.
    const uint8_t fourColour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    // The same two ends in the other order. The first value, 0x001F, is now the smaller, which
    // selects the three-colour mode: index 2 is the midpoint and index 3 transparent black. 0xE4
    // is 11 10 01 00 in binary, read from the low bits up.
    const uint8_t threeColour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    // Four bits of alpha to a texel, low half first: 0x0F gives the first texel 15, which is
    // opaque, and the second 0.
    uint8_t dxt3[16] = {0x0F, 0xF0};
    // The alpha half takes the first eight bytes and the colour half follows, laid out like a DXT1
    // block.
    std::memcpy(dxt3 + 8, fourColour, 8);
    // Alpha ends 255 and 0 (eight-value mode); the first texel uses index 2: (6 * 255 + 0) / 7.
    uint8_t dxt5[16] = {255, 0, 0x02};
    std::memcpy(dxt5 + 8, fourColour, 8);
    const struct {
        const char* name;
        D3DFORMAT format;
        const uint8_t* block;
        UINT x;
        D3D9Vec4 expected;
    } rows[] = {
        {"dxt1 first end", D3DFMT_DXT1, fourColour, 0, {1, 0, 0, 1}},
        {"dxt1 second end", D3DFMT_DXT1, fourColour, 1, {0, 0, 1, 1}},
        {"dxt1 two thirds", D3DFMT_DXT1, fourColour, 2, {2.0f / 3, 0, 1.0f / 3, 1}},
        {"dxt1 one third", D3DFMT_DXT1, fourColour, 3, {1.0f / 3, 0, 2.0f / 3, 1}},
        {"dxt1 half", D3DFMT_DXT1, threeColour, 2, {0.5f, 0, 0.5f, 1}},
        {"dxt1 transparent", D3DFMT_DXT1, threeColour, 3, {0, 0, 0, 0}},
        {"dxt3 alpha 15", D3DFMT_DXT3, dxt3, 0, {1, 0, 0, 1}},
        {"dxt3 alpha 0", D3DFMT_DXT3, dxt3, 1, {0, 0, 1, 0}},
        {"dxt5 alpha interpolated", D3DFMT_DXT5, dxt5, 0, {1, 0, 0, 6.0f / 7}},
    };
    // Only row 0 of a single block is read, so the pitch of 16 does not affect which bytes are
    // used.
    for (const auto& row : rows) {
        const D3D9Vec4 v = D3D9TexelReaderFor(row.format)(row.block, 16, row.x, 0);
        EXPECT_NEAR(v.x, row.expected.x, 1e-5) << row.name;
        EXPECT_NEAR(v.y, row.expected.y, 1e-5) << row.name;
        EXPECT_NEAR(v.z, row.expected.z, 1e-5) << row.name;
        EXPECT_NEAR(v.w, row.expected.w, 1e-5) << row.name;
    }
}

// The four-channel half-float reader gives every half value, in every channel, the bits of HalfToFloat.
TEST(D3D9TexelReaders, HalfFloatTexelsReadAsHalfToFloat) {
    std::vector<uint16_t> texels(65536 * 4);
    // The texel number plus a fixed offset for the channel, cut to 16 bits. Adding a constant with
    // wrap-around only reorders the values, so each channel meets all 65536. Texel 0 holds 0,
    // 16411, 32822 and 49233, so swapped channels show as well.
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>(i / 4 + (i % 4) * 16411);
    const D3D9TexelReader read = D3D9TexelReaderFor(D3DFMT_A16B16G16R16F);
    const auto* bits = reinterpret_cast<const uint8_t*>(texels.data());
    for (UINT x = 0; x < 65536; ++x) {
        const D3D9Vec4 v = read(bits, 65536 * 8, x, 0);
        // The halves are stored red first, so x, y, z and w line up with the four values in
        // memory.
        const float channels[4] = {v.x, v.y, v.z, v.w};
        // Bits are compared instead of numbers: a NaN never equals itself, and -0 would pass for
        // +0.
        for (size_t c = 0; c < 4; ++c)
            ASSERT_EQ(std::bit_cast<uint32_t>(channels[c]),
                      std::bit_cast<uint32_t>(d3d9pixels::HalfToFloat(texels[x * 4 + c])))
                << std::hex << texels[x * 4 + c];
    }
}

TEST_F(RasteriserTest, SamplerAddressModesFoldCoordinatesIntoTheTexture) {
    // The red of texel x is x * 64, or 0, 64, 128 and 192, so the value sampled tells which texel
    // was read.
    std::vector<uint8_t> bits;
    for (int x = 0; x < 4; ++x)
        bits.insert(bits.end(), {0, 0, static_cast<uint8_t>(x * 64), 255});
    IDirect3DTexture9* texture = Texture(4, 1, D3DFMT_A8R8G8B8, bits);
    // Wrap keeps the fraction: 1.125 becomes 0.125, and 0.125 * 4 = 0.5 lies in texel 0. Mirror
    // runs back after 1: 1.125 becomes 0.875, or 3.5 texels, which is texel 3. Clamp stops at the
    // end texels. A NaN has no place in the texture and must still give a texel, here 0.
    const struct {
        DWORD mode;
        float u;
        int texel;
    } rows[] = {{D3DTADDRESS_WRAP, 1.125f, 0},   {D3DTADDRESS_WRAP, -0.125f, 3},    {D3DTADDRESS_CLAMP, 7.0f, 3},
                {D3DTADDRESS_CLAMP, -7.0f, 0},   {D3DTADDRESS_MIRROR, 1.125f, 3},   {D3DTADDRESS_MIRROR, -0.125f, 0},
                {D3DTADDRESS_MIRROR, 1.875f, 0}, {D3DTADDRESS_WRAP, std::nanf(""), 0}};
    for (const auto& row : rows) {
        // The sampler is built straight from a table of states, with no draw involved. The table
        // starts at zero for each row, so nothing carries over.
        DWORD states[D3D9DeviceState::SamplerStateCount] = {};
        states[D3DSAMP_ADDRESSU] = row.mode;
        states[D3DSAMP_ADDRESSV] = row.mode;
        states[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        const D3D9Sampler sampler(texture, states);
        // The channel comes back as a fraction of 255: texel 3 gives 192 / 255. The texture is one
        // row high, so v = 0.5 is the centre of that row.
        EXPECT_NEAR(sampler.Sample(row.u, 0.5f).x, row.texel * 64 / 255.0f, 1e-6) << row.mode << " " << row.u;
    }
}

} // namespace

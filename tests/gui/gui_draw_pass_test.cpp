// The draw pass's batches: runs of quads sharing texture, shader, colour and depth, outlines of one colour,
// and texts of one font, drawn with fewer draws, yet the device receives the same triangles, segments and
// glyphs, with the same textures and shaders, in the same order as when every command is drawn on its own.
#include "gui_fixture.h"
#include "raster/font_files.h"
#include "raster/g_font.h"
#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/raster_fonts.h"
#include "raster/raster_quad_batch.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_screen_quads.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Register = std::array<float, 4>;

// One corner as the quad shader makes it: position (x, y, depth), colour, texture coordinate.
struct Corner {
    Register position;
    Register colour;
    Register uv;
    bool operator==(const Corner&) const = default;
};

// A triangle with what it is drawn with.
struct Triangle {
    std::array<Corner, 3> corners;
    const void* texture;
    const void* pixelShader;
    bool operator==(const Triangle&) const = default;
};

// An outline's segment as the outline shader receives it: its two ends (x, y, depth, 1) and colour.
struct Segment {
    Register from;
    Register to;
    Register colour;
    bool operator==(const Segment&) const = default;
};

// A glyph as the text shader receives it.
struct Glyph {
    Register colour;
    float depth;
    Register screen;
    Register atlas;
    const void* texture;
    bool operator==(const Glyph&) const = default;
};

std::vector<float> Floats(GVertexBuffer* buffer) {
    GVertexBufferLock lock = buffer->LockReadOnly();
    std::vector<float> out(size_t{buffer->vertexCount} * buffer->vertexSize / sizeof(float));
    std::memcpy(out.data(), lock.Data(), out.size() * sizeof(float));
    return out;
}

class GUIDrawPassTest : public test::GUIFixture {
protected:
    void SetUp() override {
        GUIFixture::SetUp();
        font_ = RasterGetFont(test::FixedFace, 12, 400, false, false, false);
        ASSERT_NE(font_, nullptr);
    }

    // A frame's screen-quad triangles, assembled from each strip as the device does (odd triangles
    // keep the winding by swapping two corners), degenerate ones left out since they cover nothing.
    std::vector<Triangle> QuadTriangles() {
        const RasterBuiltIns& b = Raster().builtIns;
        const D3D9FrameRecord& frame = Device().CurrentFrame();
        std::vector<Triangle> triangles;
        for (const D3D9DrawCall& draw : frame.Draws()) {
            if (draw.vertexShader != b.quadShader->shader) continue;
            EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
            const std::vector<float> numbers = Floats(draw.streams[0] == b.quadBatchBuffer->DeviceBuffer()
                                                          ? b.quadBatchBuffer
                                                          : b.quadCornerBuffer);
            const std::vector<Register> c = frame.RegistersAt(draw, false);
            auto corner = [&](uint32_t vertex) {
                const Register& r = c.at(1 + static_cast<size_t>(numbers.at(draw.baseVertex + vertex)));
                return Corner{{r[0], r[1], c[5][0], 1}, c[0], {r[2], r[3], 0, 0}};
            };
            for (uint32_t p = 0; p < draw.primitiveCount; ++p) {
                const Triangle t{p % 2 == 0 ? std::array{corner(p), corner(p + 1), corner(p + 2)}
                                            : std::array{corner(p + 1), corner(p), corner(p + 2)},
                                 draw.textures[0], draw.pixelShader};
                const auto& k = t.corners;
                if (k[0].position == k[1].position || k[1].position == k[2].position ||
                    k[0].position == k[2].position)
                    continue;
                triangles.push_back(t);
            }
        }
        return triangles;
    }

    // A frame's outline segments, from line strips (one outline each) and line lists (batches).
    std::vector<Segment> Segments() {
        const RasterBuiltIns& b = Raster().builtIns;
        const D3D9FrameRecord& frame = Device().CurrentFrame();
        std::vector<Segment> segments;
        for (const D3D9DrawCall& draw : frame.Draws()) {
            if (draw.vertexShader != b.quadOutlineShader->shader) continue;
            const bool list = draw.type == D3DPT_LINELIST;
            EXPECT_TRUE(list || draw.type == D3DPT_LINESTRIP);
            const std::vector<float> numbers = Floats(list ? b.outlineBatchBuffer : b.quadCornerBuffer);
            const std::vector<Register> c = frame.RegistersAt(draw, false);
            auto end = [&](uint32_t vertex) { return c.at(1 + static_cast<size_t>(numbers.at(vertex))); };
            for (uint32_t p = 0; p < draw.primitiveCount; ++p) {
                const uint32_t first = list ? 2 * p : p;
                segments.push_back({end(first), end(first + 1), c[0]});
            }
        }
        return segments;
    }

    std::vector<Glyph> Glyphs() {
        const D3D9FrameRecord& frame = Device().CurrentFrame();
        std::vector<Glyph> glyphs;
        for (const D3D9DrawCall& draw : frame.Draws()) {
            if (draw.vertexShader != Raster().builtIns.textShader->shader) continue;
            const std::vector<Register> c = frame.RegistersAt(draw, false);
            for (uint32_t q = 0; q < draw.primitiveCount / 2; ++q)
                glyphs.push_back({c[0], c[1][0], c[2 + 2 * q], c[3 + 2 * q], draw.textures[0]});
        }
        return glyphs;
    }

    // Quads in runs longer than a batch, colours and depths changing inside runs, grey and filtered
    // textures, untextured quads, outlines between them, a quadrilateral that is no rectangle, and texts
    // with colour spans, long and short.
    void Queue() {
        GUIRenderList& list = Gui().RenderList();
        GTexture* window = list.DefaultTexture(GUIWindowTexture);
        GTexture* button = list.DefaultTexture(GUIButtonTexture);
        for (int i = 0; i < 150; ++i) {
            const auto x = static_cast<float>(i % 30 * 20), y = static_cast<float>(i / 30 * 20);
            list.AddTexturedQuad(window, x, y, x + 17, y + 13, 3, 0, 0, 8, 8, {1, 1, 1, 1}, false);
            list.AddTexturedQuad(button, x, y, x + 5, y + 5, 3 + i % 2, 2, 2, 4, 4,
                                 {0.5f, 1, 1, i % 3 == 0 ? 0.5f : 1.0f}, i % 7 == 0);
            list.AddColoredQuad(x, y, x + 3, y + 9, i % 4, {1, 0, 0, i % 5 == 0 ? 1.0f : 0.5f});
            if (i % 25 == 0) list.AddOutline(x, y, x + 9, y + 9, 3, {0, 1, 0, 1});
            // Outlines in runs of one colour longer than a batch, depths changing inside them.
            list.AddOutline(x, y, x + 15, y + 11, 5 + i % 3, {1, 1, i < 100 ? 1.0f : 0.5f, 1});
        }
        const TextureInfo filtered(window, 0, 0, 16, 16, true);
        list.AddTextureInfoQuad(filtered, 100, 100, 140, 120, 3, {1, 1, 1, 1});
        list.AddTextureInfoQuadCorners(filtered, 3, {1, 1, 1, 1},
                                       {{{200, 200}, {260, 210}, {250, 270}, {190, 240}}});
        const GUIColorMap spans = {{0, {1, 0.8f, 0}}, {1, {1, 1, 1}}};
        for (int i = 0; i < 12; ++i) {
            const auto y = static_cast<float>(300 + 14 * i);
            list.AddColouredText(font_, "Button " + std::to_string(i), 10, y, 3, spans, 1.0f);
            list.AddText(font_, "Option " + std::to_string(i), 200, y, 3 + i / 6, {1, 1, 1, 1});
        }
        list.AddText(font_, std::string(300, 'w'), 0, 500, 3, {1, 1, 1, 1});
    }

    // Each command in draw order through the single-quad, single-outline and single-text raster calls.
    void DrawOneByOne() {
        GUIRenderList& list = Gui().RenderList();
        list.Sort();
        for (const uint32_t index : list.Order()) {
            const GUIRenderCommand& c = list.Commands()[index];
            switch (c.kind) {
            case GUICommandKind::ColoredQuad:
                RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
                RasterDrawTexturedQuad(nullptr, c.corners.data(), c.z, c.colour);
                break;
            case GUICommandKind::TexturedQuad:
                RasterSetPixelShader(Raster().builtIns.pixelShaders[c.grey ? PixelGreyTexture : PixelSimpleTexture]);
                RasterDrawTexturedQuadUV(c.texture, c.corners.data(), c.z, c.uv.data(), c.colour);
                break;
            case GUICommandKind::Outline:
                RasterDrawOutline(c.corners.data(), c.z, c.colour);
                break;
            case GUICommandKind::Text: {
                const GUITextSlot& slot = list.TextSlot(c.textSlot);
                c.font->DrawText(slot.text, c.first, c.count, c.corners[0].x, c.corners[0].y, c.z,
                                 slot.spans.data(), slot.spans.size(), c.alpha, false);
                break;
            }
            case GUICommandKind::Portrait:
                break;
            }
        }
        list.Clear();
    }

    GFont* font_ = nullptr;
};

TEST_F(GUIDrawPassTest, BatchesDrawTheSameTrianglesAndGlyphsInTheSameOrderWithFewerDraws) {
    Queue();
    ForgetCalls();
    DrawOneByOne();
    const std::vector<Triangle> expectedTriangles = QuadTriangles();
    const std::vector<Glyph> expectedGlyphs = Glyphs();
    const std::vector<Segment> expectedSegments = Segments();
    const size_t oneByOneDraws = Device().CurrentFrame().Draws().size();

    Queue();
    ForgetCalls();
    Gui().RenderList().Draw({}, {1, 1, 1}, {1, 1, 1});
    const std::vector<Triangle> triangles = QuadTriangles();
    ASSERT_EQ(triangles.size(), expectedTriangles.size());
    // 150 x 3 + 2 quads of two triangles each.
    EXPECT_EQ(triangles.size(), 904u);
    for (size_t i = 0; i < triangles.size(); ++i)
        ASSERT_TRUE(triangles[i] == expectedTriangles[i]) << "triangle " << i;
    EXPECT_TRUE(Glyphs() == expectedGlyphs);
    // 6 + 150 outlines of four segments each.
    EXPECT_EQ(expectedSegments.size(), 4u * 156);
    EXPECT_TRUE(Segments() == expectedSegments);
    EXPECT_LT(Device().CurrentFrame().Draws().size() * 2, oneByOneDraws)
        << Device().CurrentFrame().Draws().size() << " of " << oneByOneDraws;
}

// The 150 white window-texture quads at one depth: 63, 63 and 24 to a draw, in queueing order.
TEST_F(GUIDrawPassTest, ARunLongerThanABatchIsCutIntoFullBatches) {
    GUIRenderList& list = Gui().RenderList();
    GTexture* window = list.DefaultTexture(GUIWindowTexture);
    for (int i = 0; i < 150; ++i)
        list.AddTexturedQuad(window, static_cast<float>(i), 0, static_cast<float>(i + 1), 1, 3, 0, 0, 8, 8,
                             {1, 1, 1, 1}, false);
    ForgetCalls();
    list.Draw({}, {1, 1, 1}, {1, 1, 1});
    const std::vector<D3D9DrawCall>& draws = Device().CurrentFrame().Draws();
    ASSERT_EQ(draws.size(), 3u);
    const uint32_t sizes[] = {63, 63, 24};
    float left = 0;
    for (size_t d = 0; d < 3; ++d) {
        EXPECT_EQ(draws[d].textures[0], window->base->DeviceTexture()) << d;
        EXPECT_EQ(draws[d].primitiveCount, 6 * sizes[d] - 4) << d;
        const std::vector<Register> c = Device().CurrentFrame().RegistersAt(draws[d], false);
        for (uint32_t q = 0; q < sizes[d]; ++q, ++left)
            ASSERT_EQ(c[RasterQuadBatch::CornerRegister(q, 0)][0], GUIPixelToNdcX(left, 1024)) << d << " " << q;
    }
}

} // namespace

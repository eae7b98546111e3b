// The render list: commands queued by windows and controls, their sorted order (z, then kind, then
// texture or font), skipped empty pieces, and the draw pass as the stand-in device records it.
#include "gui_fixture.h"
#include "raster/font_files.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_fonts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {

using test::RecordingControl;

class GUIRenderTest : public test::GUIFixture {
protected:
    // The queued commands in draw order.
    std::vector<GUIRenderCommand> Sorted() {
        GUIRenderList& list = Gui().RenderList();
        list.Sort();
        std::vector<GUIRenderCommand> sorted;
        for (const uint32_t index : list.Order())
            sorted.push_back(list.Commands()[index]);
        return sorted;
    }
    GTexture* WindowTexture() { return Gui().RenderList().DefaultTexture(GUIWindowTexture); }
    static size_t CountAt(const std::vector<GUIRenderCommand>& commands, int32_t depth, GUICommandKind kind) {
        size_t n = 0;
        for (const GUIRenderCommand& c : commands)
            n += c.z == GUIDepthToZ(depth) && c.kind == kind;
        return n;
    }
};

TEST_F(GUIRenderTest, DepthsBecomeZAndPixelsBecomeDeviceCoordinates) {
    EXPECT_FLOAT_EQ(GUIDepthToZ(10), 0.99f);
    EXPECT_FLOAT_EQ(GUIDepthToZ(0), 1.0f);
    EXPECT_FLOAT_EQ(GUIPixelToNdcX(0.5f, 1024), -1.0f);
    EXPECT_FLOAT_EQ(GUIPixelToNdcX(512.5f, 1024), 0.0f);
    EXPECT_FLOAT_EQ(GUIPixelToNdcY(0.5f, 768), 1.0f);
    EXPECT_FLOAT_EQ(GUIPixelToNdcY(384.5f, 768), 0.0f);
}

TEST_F(GUIRenderTest, AWindowSetSortsBackToFrontThenByKindThenByTexture) {
    ASSERT_NE(WindowTexture(), nullptr);
    ASSERT_EQ(WindowTexture()->GetWidth(), 64u);
    GUIWindow& lower = MakeWindow(10, 20, 1, 100, 50);
    AddControl(lower, 0, 0, 0, 20, 20);
    GUIWindow& upper = MakeWindow(300, 300, 2, 60, 30);
    AddControl(upper, 0, 0, 1, 10, 10);
    Gui().QueueCommands();
    const std::vector<GUIRenderCommand> sorted = Sorted();

    for (size_t i = 1; i < sorted.size(); ++i) {
        const GUIRenderCommand &a = sorted[i - 1], &b = sorted[i];
        ASSERT_GE(a.z, b.z) << i;
        if (a.z == b.z) {
            ASSERT_LE(a.kind, b.kind) << i;
        }
        if (a.z == b.z && a.kind == b.kind) {
            ASSERT_LE(a.sortKey, b.sortKey) << i;
        }
    }
    // Lower window: interior at 10, a control of DepthPos 0 and eight edge tiles at 11 (50 pixels
    // high: two tiles of the 32 and 33 pixel side pieces; 100 wide: two of the 56 pixel top and bottom
    // pieces), four corners at 12.
    EXPECT_EQ(CountAt(sorted, 10, GUICommandKind::ColoredQuad), 1u);
    EXPECT_EQ(CountAt(sorted, 11, GUICommandKind::ColoredQuad), 1u);
    EXPECT_EQ(CountAt(sorted, 11, GUICommandKind::TexturedQuad), 8u);
    EXPECT_EQ(CountAt(sorted, 12, GUICommandKind::TexturedQuad), 4u);
    // Upper window, 60 x 30: interior at 20, edges at 21 (one tile down each side, two along the top
    // and the bottom), corners at 22, its control of DepthPos 1 at 31.
    EXPECT_EQ(CountAt(sorted, 20, GUICommandKind::ColoredQuad), 1u);
    EXPECT_EQ(CountAt(sorted, 21, GUICommandKind::TexturedQuad), 6u);
    EXPECT_EQ(CountAt(sorted, 22, GUICommandKind::TexturedQuad), 4u);
    EXPECT_EQ(CountAt(sorted, 31, GUICommandKind::ColoredQuad), 1u);
    EXPECT_EQ(sorted.size(), 26u);
    EXPECT_EQ(sorted.front().z, GUIDepthToZ(10));
    EXPECT_EQ(sorted.back().z, GUIDepthToZ(31));
    for (const GUIRenderCommand& c : sorted) {
        if (c.kind == GUICommandKind::TexturedQuad) {
            EXPECT_EQ(c.sortKey, WindowTexture()->resourceId);
        }
    }
}

TEST_F(GUIRenderTest, EdgeTilesAreCutToTheWindowAndShowTheMatchingPartOfThePiece) {
    MakeWindow(10, 20, 1, 100, 50);
    Gui().QueueCommands();
    // The left edge: a column 3 pixels wide left of the window, tiles of 32 then 18 pixels.
    std::vector<GUIRenderCommand> left;
    for (const GUIRenderCommand& c : Sorted())
        if (c.kind == GUICommandKind::TexturedQuad && c.z == GUIDepthToZ(11) &&
            c.corners[0].x == GUIPixelToNdcX(7, 1024))
            left.push_back(c);
    ASSERT_EQ(left.size(), 2u);
    std::sort(left.begin(), left.end(), [](auto& a, auto& b) { return a.corners[0].y > b.corners[0].y; });
    EXPECT_FLOAT_EQ(left[1].corners[0].y, GUIPixelToNdcY(52, 768));
    EXPECT_FLOAT_EQ(left[1].corners[2].y, GUIPixelToNdcY(70, 768));
    EXPECT_FLOAT_EQ(left[1].uv[0].y, 28.0f / 64);
    EXPECT_FLOAT_EQ(left[1].uv[2].y, 46.0f / 64);
    EXPECT_FLOAT_EQ(left[1].uv[2].x, 3.0f / 64);
}

TEST_F(GUIRenderTest, PiecesOfNoWidthOrHeightAreSkipped) {
    MakeFont();
    ASSERT_TRUE(Run("w = " + CreateWindowCall(10, 20, 0, 0, 1, 100, 50) +
                    "\n"
                    "w.LeftEdgeTexture = {'Art/Interface/StandardWindow', 0, 28, 0, 60}\n"
                    "w.TopEdgeTexture = {'Art/Interface/StandardWindow', 4, 24, 60, 24}\n"
                    "w.InteriorTexture = {'Art/Interface/StandardWindow', 5, 5, 5, 9}\n"
                    "w.InteriorColor = {1, 1, 1, 1}"))
        << LastError();
    Gui().QueueCommands();
    const std::vector<GUIRenderCommand> sorted = Sorted();
    EXPECT_EQ(CountAt(sorted, 10, GUICommandKind::TexturedQuad), 0u);
    EXPECT_EQ(CountAt(sorted, 10, GUICommandKind::ColoredQuad), 0u);
    // Only the right and bottom edges remain; the corners are drawn at their own sizes.
    EXPECT_EQ(CountAt(sorted, 11, GUICommandKind::TexturedQuad), 4u);
    EXPECT_EQ(CountAt(sorted, 12, GUICommandKind::TexturedQuad), 4u);
}

TEST_F(GUIRenderTest, AWindowFarLargerThanTheScreenQueuesOnlyTheTilesOnIt) {
    MakeFont();
    ASSERT_TRUE(Run("w = " + CreateWindowCall(-100000, -100000, 0, 0, 1, 400000, 400000) +
                    "\n"
                    "w.InteriorTexture = {'Art/Interface/StandardWindow', 0, 0, 8, 8}\n"
                    "w.InteriorColor = {1, 1, 1, 1} w.BorderColor = {0, 0, 0, 0}"))
        << LastError();
    Gui().QueueCommands();
    const std::vector<GUIRenderCommand> sorted = Sorted();
    // 1024 x 768 in 8-pixel tiles; the window's corner is a multiple of 8 off screen.
    EXPECT_EQ(CountAt(sorted, 10, GUICommandKind::TexturedQuad), 128u * 96u);
    for (const GUIRenderCommand& c : sorted) {
        ASSERT_GE(c.corners[2].x, -1.0f);
        ASSERT_LE(c.corners[0].y, 1.0f + 2.0f / 768);
    }
}

TEST_F(GUIRenderTest, AtOneDepthColouredQuadsComeFirstAndTextBeforeTexturedQuads) {
    GFont* font = RasterGetFont(test::FixedFace, 12, 400, false, false, false);
    ASSERT_NE(font, nullptr);
    GUIRenderList& list = Gui().RenderList();
    list.AddTexturedQuad(WindowTexture(), 0, 0, 10, 10, 5, 0, 0, 4, 4, {1, 1, 1, 1}, false);
    list.AddText(font, "hello", 0, 0, 5, {1, 1, 1, 1});
    list.AddTexturedQuad(WindowTexture(), 0, 0, 10, 10, 5, 0, 0, 4, 4, {1, 1, 1, 1}, true);
    list.AddColoredQuad(0, 0, 10, 10, 5, {1, 0, 0, 1});
    list.AddOutline(0, 0, 10, 10, 5, {1, 0, 0, 1});
    list.AddColoredQuad(0, 0, 10, 10, 4, {1, 0, 0, 1});
    const std::vector<GUIRenderCommand> sorted = Sorted();
    ASSERT_EQ(sorted.size(), 6u);
    EXPECT_EQ(sorted[0].z, GUIDepthToZ(4));
    const GUICommandKind kinds[] = {GUICommandKind::ColoredQuad, GUICommandKind::Outline,
                                    GUICommandKind::Text, GUICommandKind::TexturedQuad,
                                    GUICommandKind::TexturedQuad};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(sorted[i + 1].kind, kinds[i]) << i;
    // The plain texture's key is its identity and the grey one's its complement, which sorts after.
    EXPECT_FALSE(sorted[4].grey);
    EXPECT_TRUE(sorted[5].grey);
    EXPECT_EQ(sorted[5].sortKey, ~WindowTexture()->resourceId);
    EXPECT_EQ(sorted[3].count, 5);
    list.Clear();
}

// The sort against a stable sort by the draw-order rule on seeded random commands: depths near each
// other, negative ones and ones so large that neighbouring depths share a z, all kinds without text,
// plain and grey textures. Equal commands stay in queueing order.
TEST_F(GUIRenderTest, TheSortMatchesAStableSortByTheDrawOrderRule) {
    GUIRenderList& list = Gui().RenderList();
    ASSERT_NE(WindowTexture(), nullptr);
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        list.Clear();
        const int count = 1 + static_cast<int>(random() % 300);
        for (int k = 0; k < count; ++k) {
            const int32_t base = (random() % 3 == 0) ? 100000000 : 0;
            const int32_t depth = base + static_cast<int32_t>(random() % 40) - 20;
            const float at = static_cast<float>(k % 50);
            switch (random() % 4) {
            case 0:
                list.AddColoredQuad(at, at, at + 5, at + 5, depth, {1, 1, 1, 1});
                break;
            case 1:
                list.AddOutline(at, at, at + 5, at + 5, depth, {1, 1, 1, 1});
                break;
            default:
                list.AddTexturedQuad(WindowTexture(), at, at, at + 5, at + 5, depth, 0, 0, 8, 8, {1, 1, 1, 1},
                                     random() % 2 == 0);
            }
        }
        std::vector<uint32_t> expected(list.Commands().size());
        for (uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            return GUICommandDrawnBefore(list.Commands()[a], list.Commands()[b]);
        });
        list.Sort();
        EXPECT_EQ(list.Order(), expected) << "round " << round;
    }
    list.Clear();
}

TEST_F(GUIRenderTest, ATextRangeKeepsTheSpanInForceAtItsFirstCharacter) {
    GFont* font = RasterGetFont(test::FixedFace, 12, 400, false, false, false);
    GUIRenderList& list = Gui().RenderList();
    const GUIColorMap colours = {{0, {1, 0, 0}}, {5, {0, 1, 0}}, {9, {0, 0, 1}}};
    list.AddTextRange(font, "abcdefghijkl", 3, 4, 0, 0, 1, colours, 1.0f);
    const GUITextSlot& slot = list.TextSlot(list.Commands()[0].textSlot);
    ASSERT_EQ(slot.spans.size(), 2u);
    EXPECT_EQ(slot.spans[0].index, 0);
    EXPECT_EQ(slot.spans[1].index, 5);
    list.Clear();
}

TEST_F(GUIRenderTest, TheDrawPassClearsDepthSetsItsStatesAndDrawsEachCommandInOrder) {
    GUIWindow& window = MakeWindow(10, 20, 1, 100, 50);
    AddControl(window, 0, 0, 0, 20, 20);
    ForgetCalls();
    Gui().Render({}, {1, 1, 1}, {1, 1, 1});
    const D3D9FrameRecord& frame = Device().CurrentFrame();
    const std::vector<std::string> clears = frame.Texts(D3D9Call::Clear);
    ASSERT_EQ(clears.size(), 1u);
    // Depth and stencil only, to 1.0 and 0.
    EXPECT_EQ(clears[0], "Clear(6,0,1065353216,0)");
    const RasterState& r = Raster();
    EXPECT_EQ(r.renderStates[D3DRS_ZENABLE], static_cast<uint32_t>(D3DZB_TRUE));
    EXPECT_EQ(r.renderStates[D3DRS_ZFUNC], static_cast<uint32_t>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(r.renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(r.renderStates[D3DRS_ALPHATESTENABLE], 1u);
    EXPECT_EQ(r.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(r.renderStates[D3DRS_SRCBLEND], static_cast<uint32_t>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(r.renderStates[D3DRS_DESTBLEND], static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
    // The interior and the control's coloured quad, at two depths; then the eight edge pieces, which
    // share texture, colour and depth, in one draw, and the four corners above them in another. A
    // strip of n quads has 6n - 4 triangles, two per quad and four joining each to the next.
    const std::vector<D3D9DrawCall>& draws = frame.Draws();
    ASSERT_EQ(draws.size(), 4u);
    const struct {
        bool textured;
        uint32_t quads;
        int32_t depth;
    } expected[] = {{false, 1, 10}, {false, 1, 11}, {true, 8, 11}, {true, 4, 12}};
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].textures[0], expected[i].textured ? WindowTexture()->base->DeviceTexture() : nullptr)
            << i;
        EXPECT_EQ(draws[i].type, D3DPT_TRIANGLESTRIP) << i;
        EXPECT_EQ(draws[i].primitiveCount, 6 * expected[i].quads - 4) << i;
        EXPECT_EQ(frame.RegistersAt(draws[i], false)[5][0], GUIDepthToZ(expected[i].depth)) << i;
    }
    EXPECT_TRUE(Gui().RenderList().Commands().empty());
}

} // namespace

namespace {

class GUIPortraitTest : public test::GUIFixture {
protected:
    // The vector count of the last vertex-constant upload before the first indexed draw, and the first
    // float of the last pixel-constant upload before it.
    struct Upload {
        uint32_t vertexVectors = 0;
        float firstPixelConstant = 0;
    };
    Upload DrawnWith() {
        Upload upload;
        for (const D3D9CallRecord& call : Device().CurrentFrame().Calls()) {
            if (call.call == D3D9Call::DrawIndexedPrimitive) break;
            if (call.call == D3D9Call::SetVertexShaderConstantF) upload.vertexVectors = call.arguments[1];
            if (call.call == D3D9Call::SetPixelShaderConstantF)
                upload.firstPixelConstant = std::bit_cast<float>(call.arguments[2]);
        }
        return upload;
    }
    void Draw(GMesh* mesh, GAnimation* animation) {
        GUIRenderList& list = Gui().RenderList();
        list.AddPortrait(7, mesh, animation, 1.0f, {WindowTexture(), nullptr, nullptr}, 10, 20, 74, 84, 0.5f,
                         2);
        ForgetCalls();
        const std::vector<std::array<float, 3>> colours = {{1, 1, 1}, {1, 1, 1}, {0.25f, 0.5f, 0.75f}};
        list.Draw(colours, {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f});
    }
    GTexture* WindowTexture() { return Gui().RenderList().DefaultTexture(GUIWindowTexture); }
};

TEST_F(GUIPortraitTest, AStaticMeshUsesFourViewRowsAndABonedOneThreeRowsMorePerBone) {
    GMesh mesh(9001, "portrait");
    mesh.AllocateBuffers(3, 1, false);
    Draw(&mesh, nullptr);
    EXPECT_EQ(DrawnWith().vertexVectors, 4u);
    EXPECT_FLOAT_EQ(DrawnWith().firstPixelConstant, 0.25f) << "the colour of player 2";

    GAnimation animation(9002, "pose");
    animation.frameCount = 1;
    animation.boneCount = 20;
    animation.boneKeys.assign(20, AnimationKey{0, 0, 0, 1, 0, 0, 0});
    Draw(&mesh, &animation);
    EXPECT_EQ(DrawnWith().vertexVectors, 64u);
}

TEST_F(GUIPortraitTest, APortraitClearsItsRectangleAndLeavesItsOwnDepthBehind) {
    Draw(nullptr, nullptr);
    const std::vector<std::string> clears = Device().CurrentFrame().Texts(D3D9Call::Clear);
    const std::string depth = std::to_string(std::bit_cast<uint32_t>(GUIDepthToZ(7)));
    EXPECT_EQ(clears, (std::vector<std::string>{"Clear(6,0,1065353216,0)", "Clear(6,0,1065353216,0)",
                                                "Clear(6,0," + depth + ",0)"}));
    const std::vector<std::string> viewports = Device().CurrentFrame().Texts(D3D9Call::SetViewport);
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[0], "SetViewport(10,20,64,64)");
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::DrawIndexedPrimitive), 0u);
}

} // namespace

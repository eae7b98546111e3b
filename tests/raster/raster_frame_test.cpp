// The frame bracket, Present, window geometry, clears, draws, bindings and their failure lines.
#include "raster_fixture.h"

#include "d3d9/d3d9_pixels.h"
#include "raster/g_surface.h"
#include "raster/raster_bindings.h"
#include "raster/raster_draw.h"
#include "raster/raster_state_cache.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using test::LogCount;
using test::LogHas;

// Drives the raster layer's frame, clear, draw and binding functions against a recording device
// and checks what comes out: the calls as text, the raster state, pixels and log lines. The base
// fixture sets up a windowed device with a 1280 by 1024 back buffer and empties the call record,
// so a test sees only its own calls. A second fixture runs a table of cases, each making one
// device call fail and expecting one log line. Its cases reach their device objects through a
// shared global, which is filled before a case runs and must be unbound, released and emptied
// before the device goes.
struct Colour {
    // The components run blue, green, red, alpha from the low byte up: x = 1 with w = 1 clears to
    // 0xFF0000FF, which is opaque blue as a D3DCOLOR.
    float x, y, z, w;
};

class RasterFrameTest : public test::RasterFixture {
protected:
    void SetUp() override {
        // The base goes first because it resets the adapter and installs the window and exit hooks
        // that device set-up relies on.
        RasterFixture::SetUp();
        SetUpWindowed();
        ForgetCalls();
    }
};

// The depth runs 1, 2, 1, 0 and then stays at 0. Only the steps from 0 to 1 and from 1 to 0 reach
// the device, and the surplus end must not wrap the unsigned counter.
TEST_F(RasterFrameTest, NestedScenesReachTheDeviceOnceAndAnExtraEndDoesNothing) {
    RasterBeginScene();
    RasterBeginScene();
    RasterEndScene();
    EXPECT_EQ(Raster().sceneDepth, 1u);
    RasterEndScene();
    RasterEndScene();
    EXPECT_EQ(Raster().sceneDepth, 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeginScene()", "EndScene()"}));
}

TEST_F(RasterFrameTest, FailedSceneCallsAreLoggedAndTheDepthStillCounts) {
    Device().FailCall(D3D9Call::BeginScene);
    RasterBeginScene();
    // Counting the failed begin keeps begins and ends paired, which is why the matching end still
    // goes to the device.
    EXPECT_EQ(Raster().sceneDepth, 1u);
    RasterEndScene();
    EXPECT_TRUE(LogHas("Raster Error BeginScene Failed"));
    // The device never opened the scene, so closing it fails too.
    EXPECT_TRUE(LogHas("Raster Error EndScene Failed"));
}

TEST_F(RasterFrameTest, SmallerWindowPresentsTheCentreOfTheBackBuffer) {
    RasterSetClientSize(800, 600);
    RasterClearTarget(Colour{1, 0, 0, 1});
    // The window shows the middle of the back buffer, so its left edge is (1280 - 800) / 2 = 240
    // and its top edge (1024 - 600) / 2 = 212. This single green pixel marks where the window's
    // own pixel (0, 0) comes from.
    const RECT corner{240, 212, 241, 213};
    ASSERT_EQ(Device().ColorFill(Device().ImplicitBackBuffer(), &corner, 0xFF00FF00u), D3D_OK);
    RasterPresent();
    const RECT source = Device().LastPresentSource();
    const RECT destination = Device().LastPresentDestination();
    EXPECT_EQ((std::vector<LONG>{source.left, source.top, source.right, source.bottom}),
              (std::vector<LONG>{240, 212, 1040, 812}));
    EXPECT_EQ((std::vector<LONG>{destination.left, destination.top, destination.right, destination.bottom}),
              (std::vector<LONG>{0, 0, 800, 600}));
    EXPECT_EQ(Device().FrontBuffer()->ColorAt(0, 0), 0xFF00FF00u);
    EXPECT_EQ(Device().FrontBuffer()->ColorAt(1, 1), 0xFF0000FFu);
    // Just outside the destination rectangle, the front buffer keeps its initial zero.
    EXPECT_EQ(Device().FrontBuffer()->ColorAt(800, 600), 0u);
}

TEST_F(RasterFrameTest, FullWindowPresentsWithoutRectanglesAndAGoneWindowNotAtAll) {
    RasterPresent();
    EXPECT_EQ(Device().LastFrame().Texts(D3D9Call::Present),
              (std::vector<std::string>{"Present(0,0,1280,1024)"}));
    // With the window gone the present is skipped, so the count stays at the one made above.
    test::Window().windowExists = false;
    RasterPresent();
    EXPECT_EQ(Device().PresentCount(), 1u);
    // The window has to exist again, or the present would be skipped before it could fail.
    test::Window().windowExists = true;
    Device().FailCall(D3D9Call::Present);
    RasterPresent();
    EXPECT_TRUE(LogHas("Raster Error Present Failed"));
}

// An empty client area still presents once, with a source rectangle of zero width, and that is not
// treated as a failure.
TEST_F(RasterFrameTest, ZeroSizedWindowPresentsAnEmptyRegion) {
    RasterSetClientSize(0, 0);
    RasterPresent();
    EXPECT_EQ(Device().PresentCount(), 1u);
    EXPECT_EQ(Device().LastPresentSource().right - Device().LastPresentSource().left, 0);
    EXPECT_FALSE(LogHas("Raster Error Present Failed"));
}

// Sizes come in signed and are kept unsigned, so negatives must become 0 before the conversion.
// The upper limit is the back buffer's size, applied to each axis by itself: 5000 by 1024 becomes
// 1280 by 1024.
TEST_F(RasterFrameTest, ClientSizeIsHeldToTheBackBuffer) {
    const struct {
        int32_t width, height;
        uint32_t expectedWidth, expectedHeight;
    } rows[] = {{800, 600, 800, 600}, {-5, -1, 0, 0}, {5000, 1024, 1280, 1024}, {1280, 1025, 1280, 1024}};
    for (const auto& row : rows) {
        RasterSetClientSize(row.width, row.height);
        EXPECT_EQ(Raster().clientWidth, row.expectedWidth) << row.width;
        EXPECT_EQ(Raster().clientHeight, row.expectedHeight) << row.height;
    }
}

// Clip x is (pixel - 0.5) / 640 - 1, and y is the same with 512 and its sign turned. Window point
// (400, 300) first moves by the centring offset (240, 212) to back buffer pixel (640, 512), which
// lands half a pixel short of the origin, at -1/1280 and 1/1024.
TEST_F(RasterFrameTest, WindowCentreMapsToTheClipOriginUpToHalfAPixel) {
    RasterSetClientSize(800, 600);
    const RasterClipPoint centre = RasterScreenToClip(400, 300);
    EXPECT_NEAR(centre.x, -1.0f / 1280.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 1.0f / 1024.0f, 1e-6f);
    // The pixel functions take back buffer coordinates and ignore the smaller client size set
    // above, so pixel 0 maps to the back buffer's edge and not to the window's.
    const RasterClipPoint corner = RasterPixelToClip(0, 0);
    EXPECT_FLOAT_EQ(corner.x, -1.0f - 1.0f / 1280.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f + 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(RasterPixelToClipX(1280.5f), 1.0f);
    EXPECT_FLOAT_EQ(RasterPixelToClipY(1024.5f), -1.0f);
    EXPECT_FLOAT_EQ(RasterPixelToClip(640.5f, 512.5f).x, 0.0f);
}

// Each component is clamped to 0..1, scaled by 255 and truncated: 0.5 gives 127.5 and so 0x7F,
// 0.25 gives 63.75 and so 0x3F. In the last row 2 becomes 0xFF, while -1 and NaN both become 0.
// NaN fails ordinary comparisons, so a rewritten clamp has to keep this case in mind.
TEST_F(RasterFrameTest, ClearColourIsConvertedByteWiseAndHeldToItsRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Colour colour;
        D3DCOLOR expected;
    } rows[] = {{{0, 0, 0, 0}, 0x00000000u},
                {{1, 1, 1, 1}, 0xFFFFFFFFu},
                {{0.5f, 0.25f, 1, 0}, 0x00FF3F7Fu},
                {{2, -1, nan, 1}, 0xFF0000FFu}};
    for (const auto& row : rows)
        EXPECT_EQ(RasterClearColor(row.colour.x, row.colour.y, row.colour.z, row.colour.w), row.expected)
            << std::hex << row.expected;
}

TEST_F(RasterFrameTest, ClearsUseTheirFlagsAndClampTheDepth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The record shows a depth as the decimal value of its float bits, so 1.0f appears as
    // 1065353216 and the comparison is exact.
    auto bits = [](float value) { return std::to_string(std::bit_cast<uint32_t>(value)); };
    RasterClear(7, Colour{0, 0, 1, 1}, 1.5f);
    RasterClearTargetAndDepth(Colour{0, 1, 0, 1}, -1.0f);
    RasterClearTarget(Colour{1, 0, 0, 0});
    RasterClearDepthStencil(3, nan);
    RasterClearDepthStencil(3, 0.25f);
    // The fields are flags, colour, depth and stencil. The flags add up from target 1, depth 2 and
    // stencil 4, so clearing depth with stencil gives 6. Depth 1.5 is held to 1, while -1 and NaN
    // become 0. A clear of the target alone passes depth 1 and stencil 0, which its flags leave
    // unused.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "Clear(7,4294901760," + bits(1.0f) + ",7)",
                           "Clear(3,4278255360," + bits(0.0f) + ",0)", "Clear(1,255," + bits(1.0f) + ",0)",
                           "Clear(6,0," + bits(0.0f) + ",3)", "Clear(6,0," + bits(0.25f) + ",3)"}));
    EXPECT_FALSE(LogHas("Raster Error Clear Failed"));
    // The last of the five clears decides what the surface holds, since it writes both depth and
    // stencil.
    EXPECT_FLOAT_EQ(d3d9pixels::ReadDepth(D3DFMT_D24S8, Device().ImplicitDepthStencil()->PixelAt(5, 5)),
                    0.25f);
    EXPECT_EQ(d3d9pixels::ReadStencil(D3DFMT_D24S8, Device().ImplicitDepthStencil()->PixelAt(5, 5)), 3u);
}

TEST_F(RasterFrameTest, ScreenshotOfAClearedFrameIsARealImage) {
    RasterBeginScene();
    RasterClearTarget(Colour{0, 0, 1, 1});
    RasterEndScene();
    // GetFrontBufferData copies the front buffer, so the cleared frame has to be presented before
    // it can be read.
    RasterPresent();
    IDirect3DSurface9* shot = nullptr;
    ASSERT_EQ(
        Device().CreateOffscreenPlainSurface(1280, 1024, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &shot, nullptr),
        D3D_OK);
    ASSERT_EQ(Device().GetFrontBufferData(0, shot), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(shot->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    size_t red = 0;
    for (UINT y = 0; y < 1024; ++y)
        for (UINT x = 0; x < 1280; ++x) {
            uint32_t pixel;
            // Rows are stepped by the pitch the lock returned, which need not equal 1280 * 4.
            std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            red += pixel == 0xFFFF0000u;
        }
    shot->UnlockRect();
    shot->Release();
    EXPECT_EQ(red, 1280u * 1024u);
}

TEST_F(RasterFrameTest, BoundObjectsReachTheDeviceOnlyWhenTheyChange) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Device().CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(Device().CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // The shortest shader this needs: a version token followed by the end token.
    const DWORD code[] = {D3DVS_VERSION(3, 0), 0x0000FFFF};
    IDirect3DVertexShader9* first = nullptr;
    IDirect3DVertexShader9* second = nullptr;
    ASSERT_EQ(Device().CreateVertexShader(code, &first), D3D_OK);
    ASSERT_EQ(Device().CreateVertexShader(code, &second), D3D_OK);
    // Starting the record after the objects are made leaves only the binds and the draw in the
    // list compared below.
    ForgetCalls();

    RasterBindStageTexture(0, texture);
    RasterBindStageTexture(0, texture);
    RasterBindStageTexture(1, nullptr);
    RasterBindStageTexture(1, nullptr);
    RasterBindVertexShader(declaration, first);
    RasterBindVertexShader(declaration, second);
    RasterBindVertexDeclaration(declaration);
    RasterBindVertexDeclaration(declaration);
    RasterSetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    // Four vertices of six floats: 24 floats in all and a stride of 24 bytes, drawn as a strip of
    // two triangles.
    RasterDrawQuadStripUP(std::array<float, 24>{}.data());
    // Objects print as 1 and null as 0, so both shaders look alike here. Repeating a texture is
    // skipped, but repeating a null texture is sent again. The second shader shares its
    // declaration, so only the shader is set. Binding the declaration alone sends a null shader,
    // once, because the declaration is already current.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"SetTexture(0,1)", "SetTexture(1,0)", "SetTexture(1,0)",
                                        "SetVertexDeclaration(1)", "SetVertexShader(1)", "SetVertexShader(1)",
                                        "SetVertexShader(0)", "SetStreamSourceFreq(1,2147483649)",
                                        "SetStreamSourceFreq(0,1)", "DrawPrimitiveUP(5,2,24)"}));
    EXPECT_EQ(Raster().streamFrequencies[1], D3DSTREAMSOURCE_INSTANCEDATA | 1);
    // The quad draw sends frequency 1 for stream 0 but records the slot as unknown, so the state
    // makes no claim about that stream afterwards.
    EXPECT_EQ(Raster().streamFrequencies[0], RasterUnknownFrequency);
    EXPECT_EQ(Raster().currentVertexShader, nullptr);

    // Unbinding comes before the releases, so neither the device nor the cached pointers still
    // refer to these objects when they go.
    RasterBindStageTexture(0, nullptr);
    RasterClearVertexPipeline();
    for (IUnknown* object : std::initializer_list<IUnknown*>{texture, declaration, first, second})
        object->Release();
}

// The cache takes the new shader even though the device refused it. The second bind therefore
// finds it current, makes no call and adds no second log line.
TEST_F(RasterFrameTest, FailedBindIsRecordedAnywaySoTheSameBindIsSkipped) {
    const DWORD code[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(Device().CreatePixelShader(code, &shader), D3D_OK);
    Device().FailCall(D3D9Call::SetPixelShader);
    RasterBindPixelShader(shader);
    RasterBindPixelShader(shader);
    EXPECT_EQ(Raster().currentPixelShader, shader);
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetPixelShader), 1u);
    EXPECT_EQ(LogCount("Raster Error SetPixelShader Failed"), 1u);
    shader->Release();
}

TEST_F(RasterFrameTest, CursorQueriesAndViewport) {
    // The result is the visibility from before the call: true at first, then false because the
    // first call hid the cursor.
    EXPECT_TRUE(RasterShowCursor(false));
    EXPECT_FALSE(RasterShowCursor(true));
    EXPECT_EQ(Device().CursorVisible(), TRUE);
    RasterSetCursorPosition(17, 23);
    EXPECT_EQ(Device().CursorPosition().x, 17);
    EXPECT_EQ(Device().CursorPosition().y, 23);

    RasterWaitForGpu();
    // The wait polls until the query stops answering busy, which takes the busy answers plus the
    // one that succeeds.
    EXPECT_EQ(Raster().eventQuery->PollCount(), D3D9Adapter().queryBusyPolls + 1);
    EXPECT_EQ(RasterGetAvailableTextureMemoryMB(), 256u);
    EXPECT_EQ(RasterGetDesktopMode().Width, 1280u);

    // A refused viewport is only reported through the result.
    const size_t logLines = test::LogLines().size();
    // A width of 2000 does not fit the 1280 wide target, so the device refuses it. Callers have to
    // look at the result, since the log stays as it was.
    EXPECT_EQ(RasterSetViewport(0, 0, 2000, 10), D3DERR_INVALIDCALL);
    EXPECT_EQ(test::LogLines().size(), logLines);
    EXPECT_EQ(RasterSetViewport(10, 20, 30, 40), D3D_OK);
    EXPECT_EQ(Device().State().viewport.Y, 20u);
    EXPECT_EQ(RasterSetFullViewport(), D3D_OK);
    const D3DVIEWPORT9 viewport = Device().State().viewport;
    EXPECT_EQ(viewport.Width, 1280u);
    EXPECT_EQ(viewport.Height, 1024u);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
}

// Objects the failure table binds; made by the fixture below.
struct Objects {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};
// Global because the failure table is built before any fixture exists. Its lambdas read these
// pointers only when a case runs, by which time SetUp has filled them.
Objects objects;

struct FailureCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    D3D9Call failing;
    // Runs after the failure has been armed, so the objects it needs must already be bound by
    // SetUp.
    std::function<void()> operation;
    const char* line;
};

class RasterFailureLineTest : public RasterFrameTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override {
        RasterFrameTest::SetUp();
        IDirect3DDevice9& device = Device();
        device.CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &objects.vertices, nullptr);
        device.CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &objects.indices, nullptr);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              D3DDECL_END()};
        device.CreateVertexDeclaration(elements, &objects.declaration);
        const DWORD vertexCode[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
        device.CreateVertexShader(vertexCode, &objects.vertexShader);
        const DWORD pixelCode[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
        device.CreatePixelShader(pixelCode, &objects.pixelShader);
        // Having something bound makes the null and disable cases real changes, so the layer
        // cannot skip them as already current and the armed call is reached.
        RasterBindIndices(objects.indices);
        RasterBindPixelShader(objects.pixelShader);
        RasterBindVertexShader(objects.declaration, objects.vertexShader);
    }
    void TearDown() override {
        // Failures are cleared first so that the unbinding below goes through. Unbinding then
        // precedes the releases, and the base fixture takes the device down last, after the
        // objects made from it have gone.
        Device().ClearFailures();
        RasterBindIndices(nullptr);
        RasterDisablePixelShader();
        RasterClearVertexPipeline();
        RasterBindStreamSource(0, nullptr, 0);
        for (IUnknown* object :
             std::initializer_list<IUnknown*>{objects.vertices, objects.indices, objects.declaration,
                                              objects.vertexShader, objects.pixelShader})
            if (object) object->Release();
        // Leaves no pointers to released objects for the next case.
        objects = {};
        RasterFrameTest::TearDown();
    }
};

TEST_P(RasterFailureLineTest, LogsItsExactLineAndCarriesOn) {
    const FailureCase& c = GetParam();
    Device().FailCall(c.failing);
    // Ending the process shows up as a thrown ProcessExited under the fixture's hook, so this also
    // proves that a failed call does not stop the program.
    EXPECT_NO_THROW(c.operation());
    EXPECT_EQ(LogCount(c.line), 1u) << c.line;
}

// Sixteen values fill the four registers of four floats that the vertex constant case sends.
const float floats[16] = {};
const uint16_t indexList[3] = {0, 1, 2};

// The log wording belongs to the operation and not to the device call, so one failing call can
// have several lines: a null stream or index bind has its own text, and the indexed draw from user
// memory logs the same line as the ordinary one. State failures add their numbers: D3DRS_FOGENABLE
// is 28, giving "28 -> 1", and the sampler line puts the sampler in brackets before the state and
// value. The Indices case binds the buffer that is already bound, so index binds must reach the
// device even when nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Calls, RasterFailureLineTest,
    ::testing::Values(
        FailureCase{"Clear", D3D9Call::Clear, [] { RasterClearTarget(Colour{}); },
                    "Raster Error Clear Failed"},
        FailureCase{"DrawPrimitive", D3D9Call::DrawPrimitive,
                    [] { RasterDrawPrimitive(D3DPT_LINESTRIP, 0, 4); }, "Raster Error DrawPrimitive Failed"},
        FailureCase{"DrawIndexed", D3D9Call::DrawIndexedPrimitive,
                    [] { RasterDrawIndexedPrimitive(0, 3, 1); }, "Raster Error DrawIndexedPrimitive Failed"},
        FailureCase{"DrawIndexedEx", D3D9Call::DrawIndexedPrimitive,
                    [] { RasterDrawIndexedPrimitiveEx(4, 3, 1); },
                    "Raster Error DrawIndexedPrimitive Failed"},
        FailureCase{"DrawIndexedUP", D3D9Call::DrawIndexedPrimitiveUP,
                    [] { RasterDrawIndexedTrianglesUP(3, 1, indexList, floats); },
                    "Raster Error DrawIndexedPrimitive Failed"},
        FailureCase{"QuadStripFrequency", D3D9Call::SetStreamSourceFreq,
                    [] { RasterDrawQuadStripUP(floats); }, "Raster Error SetStreamSourceFreq Failed"},
        FailureCase{"QuadStripDraw", D3D9Call::DrawPrimitiveUP, [] { RasterDrawQuadStripUP(floats); },
                    "Raster Error DrawPrimitiveUP Failed"},
        FailureCase{"VertexConstants", D3D9Call::SetVertexShaderConstantF,
                    [] { RasterSetVertexShaderConstantF(0, floats, 4); },
                    "Raster Error SetVertexShaderConstantF Failed"},
        FailureCase{"PixelConstants", D3D9Call::SetPixelShaderConstantF,
                    [] { RasterSetPixelShaderConstantF(2, floats, 1); },
                    "Raster Error SetPixelShaderConstantF Failed"},
        FailureCase{"PixelVector", D3D9Call::SetPixelShaderConstantF,
                    [] { RasterSetPixelShaderVector(1, 1, 1, 1); },
                    "Raster Error SetPixelShaderConstantF Failed"},
        FailureCase{"Texture", D3D9Call::SetTexture, [] { RasterBindStageTexture(2, nullptr); },
                    "Raster Error SetTextureFailed Failed"},
        FailureCase{"StreamSource", D3D9Call::SetStreamSource,
                    [] { RasterBindStreamSource(0, objects.vertices, 32); },
                    "Raster Error SetStreamSource Failed"},
        FailureCase{"StreamSourceNull", D3D9Call::SetStreamSource,
                    [] { RasterBindStreamSource(0, nullptr, 0); },
                    "Raster Error SetStreamSource(NULL) Failed"},
        FailureCase{"StreamFrequency", D3D9Call::SetStreamSourceFreq,
                    [] { RasterBindStreamSourceAndFreq(1, nullptr, 0, 1); },
                    "Raster Error SetStreamSourceFreq Failed"},
        FailureCase{"Indices", D3D9Call::SetIndices, [] { RasterBindIndices(objects.indices); },
                    "Raster Error SetIndices Failed"},
        FailureCase{"IndicesNull", D3D9Call::SetIndices, [] { RasterBindIndices(nullptr); },
                    "Raster Error SetIndices(NULL) Failed"},
        FailureCase{"Declaration", D3D9Call::SetVertexDeclaration,
                    [] { RasterBindVertexDeclaration(nullptr); }, "Raster Error SetVertexDeclaration Failed"},
        FailureCase{"VertexShader", D3D9Call::SetVertexShader, [] { RasterBindVertexDeclaration(nullptr); },
                    "Raster Error SetVertexShader Failed"},
        FailureCase{"EmptyDeclaration", D3D9Call::SetVertexDeclaration, RasterClearVertexPipeline,
                    "Raster Error EmptyVertexDeclaration Failed"},
        FailureCase{"EmptyVertexShader", D3D9Call::SetVertexShader, RasterClearVertexPipeline,
                    "Raster Error EmptyVertexShader Failed"},
        FailureCase{"DisablePixelShader", D3D9Call::SetPixelShader, RasterDisablePixelShader,
                    "Raster Error DisablePixelShader Failed"},
        FailureCase{"RenderTarget", D3D9Call::SetRenderTarget,
                    [] { RasterSetRenderTarget0(RasterGetBackBuffer()); },
                    "Raster Error SetRenderTarget Failed"},
        FailureCase{"DepthStencil", D3D9Call::SetDepthStencilSurface,
                    [] { RasterSetDepthStencilSurface(RasterGetDepthStencilSurface()); },
                    "Raster Error SetDepthStencilSurface Failed"},
        FailureCase{"GetDepthStencil", D3D9Call::GetDepthStencilSurface,
                    [] { EXPECT_FALSE(RasterGetDepthStencilSurface()); },
                    "Raster Error GetDepthStencilSurface Failed"},
        FailureCase{"GetBackBuffer", D3D9Call::GetBackBuffer, [] { EXPECT_FALSE(RasterGetBackBuffer()); },
                    "Raster Error GetBackBuffer Failed"},
        FailureCase{"CreateDepthStencil", D3D9Call::CreateDepthStencilSurface,
                    [] { EXPECT_FALSE(RasterCreateDepthStencilSurface(64, 64)); },
                    "Raster Error CreateDepthStencilSurface Failed"},
        FailureCase{"RenderState", D3D9Call::SetRenderState,
                    [] { RasterDeviceSetRenderState(Raster().device, D3DRS_FOGENABLE, 1); },
                    "Raster Error SetRenderState Failed 28 -> 1"},
        FailureCase{"SamplerState", D3D9Call::SetSamplerState,
                    [] { RasterDeviceSetSamplerState(Raster().device, 7, D3DSAMP_MIPFILTER, 0); },
                    "Raster Error SetSamplerState Failed [7] 7 -> 0"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// One zero dimension is enough for a refusal. Each attempt logs its own line, and nothing is added
// to the list of surfaces the raster state keeps.
TEST_F(RasterFrameTest, ZeroSizedDepthSurfaceIsRefusedWithItsLine) {
    EXPECT_FALSE(RasterCreateDepthStencilSurface(0, 0));
    EXPECT_FALSE(RasterCreateDepthStencilSurface(128, 0));
    EXPECT_EQ(LogCount("Raster Error CreateDepthStencilSurface Failed"), 2u);
    EXPECT_TRUE(Raster().surfaces.empty());
}

} // namespace

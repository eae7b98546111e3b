// Device set-up and take-down: windowed and full-screen paths, their log lines, present parameters,
// the fatal exits and the initial states.
#include "raster_fixture.h"

#include "raster/render_thread.h"

#include <functional>

namespace {

using test::LogHas;
using test::LogLines;
using test::ProcessExited;
using test::Window;

// Checks what device set-up leaves behind by describing an adapter, running a set-up path and
// reading the results. D3D9Adapter() holds the adapter description, so a test changes it before
// the set-up call that reads it. The outcome is then read from the state in Raster(), the calls
// recorded by Device(), the resizes and message boxes kept by Window(), and the log lines. Paths
// that end the process surface as a ProcessExited exception, which the parameterised test catches
// to read the exit code. The last test follows the module hooks through set-up and take-down.
class RasterSetUpTest : public test::RasterFixture {};

// Returns the run from first to last with both ends included. If first never occurs the result is
// empty; if last never follows it, the run goes on to the end of the log, so a missing closing
// line shows up as a mismatch in the caller.
std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, const std::string& first,
                                      const std::string& last) {
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines) {
        // The flag is raised before the push and the end is tested after it, which is what keeps
        // both boundary lines in the result.
        if (line == first) inside = true;
        if (inside) out.push_back(line);
        if (inside && line == last) break;
    }
    return out;
}

// Apart from the adapter's own defaults nothing is requested here, so the size and format come
// from the desktop mode, while the refresh rate and presentation interval differ from the
// full-screen path.
TEST_F(RasterSetUpTest, WindowedTakesTheDesktopModeAndLogsItsSteps) {
    SetUpWindowed();
    const RasterState& r = Raster();
    const D3DPRESENT_PARAMETERS& pp = r.presentParameters;
    EXPECT_EQ(pp.BackBufferWidth, 1280u);
    EXPECT_EQ(pp.BackBufferHeight, 1024u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.hDeviceWindow, test::TestWindow());
    EXPECT_EQ(pp.Windowed, TRUE);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    // Direct3D 9 requires a refresh rate of zero for a windowed device; the "@0" in the expected
    // log line below is this same value.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(Device().PresentParameters().BackBufferWidth, 1280u);
    EXPECT_EQ(r.backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(r.depthFormat, D3DFMT_D24S8);
    EXPECT_EQ(r.clientWidth, 1280u);
    EXPECT_EQ(r.clientHeight, 1024u);
    // The major version sits in the high four bits and the minor in the low four, so 3.0 reads as
    // 0x30.
    EXPECT_EQ(r.shaderModel, 0x30u);
    EXPECT_TRUE(r.textureManager.UsesCompressedTextures());
    EXPECT_NE(r.eventQuery, nullptr);
    EXPECT_EQ(r.textureManager.Owner(), &r);
    EXPECT_EQ(r.meshManager.Owner(), &r);
    EXPECT_EQ(r.animationManager.Owner(), &r);
    // Joining the three extensions checks them in one go: "dds" for textures, "twm" for meshes and
    // "twa" for animations.
    EXPECT_EQ(r.textureManager.Extension() + r.meshManager.Extension() + r.animationManager.Extension(),
              "ddstwmtwa");
    EXPECT_EQ(r.meshManager.KindName(), "Mesh");
    // The thread that ran set-up counts as the render thread afterwards; the state cache refuses
    // calls from other threads.
    EXPECT_TRUE(RasterOnRenderThread());
    EXPECT_TRUE(Window().resizes.empty());
    // Comparing the whole run, not single lines, also fixes the order of the steps and fails if
    // another line slips in between.
    EXPECT_EQ(LinesBetween(LogLines(), "Raster SetUp Begin", "Using Compressed Textures"),
              (std::vector<std::string>{"Raster SetUp Begin", "Raster Entered 1280x1024 @0",
                                        "Raster ShadowMap Format=D3DFMT_A16R16G16B16F",
                                        "Raster DXTN Support Found", "Using Compressed Textures"}));
}

TEST_F(RasterSetUpTest, InitialStatesGoThroughTheCacheAndReachTheDeviceOnlyWhereTheyDiffer) {
    SetUpWindowed();
    const D3D9FrameRecord& frame = Device().CurrentFrame();
    // A state the cache does not know yet is read from the device before it is compared, which
    // gives one read for each of the 22 rows in the table below. Only seven of them differ from
    // what the device reports, so only seven writes follow.
    EXPECT_EQ(frame.Count(D3D9Call::GetRenderState), 22u);
    EXPECT_EQ(
        frame.Texts(D3D9Call::SetRenderState),
        (std::vector<std::string>{"SetRenderState(25,6)", "SetRenderState(19,5)", "SetRenderState(20,6)",
                                  "SetRenderState(27,1)", "SetRenderState(142,0)", "SetRenderState(137,0)",
                                  "SetRenderState(156,1)"}));
    std::vector<std::string> samplers;
    // The types are the minification (6), magnification (5) and mipmap (7) filters, and the value
    // 2 is linear. The type is the outer loop because the order is compared too: all four samplers
    // get one filter before the next filter starts, twelve writes in total.
    for (int type : {6, 5, 7})
        for (int sampler = 0; sampler < 4; ++sampler)
            samplers.push_back("SetSamplerState(" + std::to_string(sampler) + "," + std::to_string(type) +
                               ",2)");
    EXPECT_EQ(frame.Texts(D3D9Call::SetSamplerState), samplers);

    const auto& states = Device().State().renderStates;
    const std::pair<D3DRENDERSTATETYPE, DWORD> expected[] = {
        {D3DRS_ZENABLE, 1},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_LASTPIXEL, 1},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_DITHERENABLE, 0},
        {D3DRS_ALPHABLENDENABLE, 1},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_SPECULARENABLE, 0},
        {D3DRS_CLIPPING, 1},
        {D3DRS_LOCALVIEWER, 0},
        {D3DRS_NORMALIZENORMALS, 0},
        {D3DRS_LIGHTING, 0},
        {D3DRS_POINTSPRITEENABLE, 1},
    };
    // The device must hold each value whether it was written or already there, and the cache must
    // have marked it as known so that a later set needs no read-back.
    for (const auto& [state, value] : expected) {
        EXPECT_EQ(states[state], value) << "state " << state;
        EXPECT_TRUE(Raster().renderStateKnown[state]) << "state " << state;
    }
}

// The modes are listed in map order, which is by height first and width second. That is why
// 1600x900 comes before 1280x1024 although it is wider. Each size appears once, with a single
// refresh rate.
TEST_F(RasterSetUpTest, DisplayModesKeepTheWideOnesAtTheirHighestRefreshRate) {
    RasterConstruct();
    const auto& modes = Raster().displayModes;
    std::vector<std::string> listed;
    for (const auto& [key, mode] : modes)
        listed.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "@" +
                         std::to_string(mode.RefreshRate));
    EXPECT_EQ(listed,
              (std::vector<std::string>{"1024x768@75", "1600x900@60", "1280x1024@60", "1600x1200@60"}));
    // The key is height times 65536 plus width, so 1024x768 gives 50332672. Changing this packing
    // would change the order in which modes of equal area are met.
    EXPECT_EQ(modes.begin()->first, 768u * 65536u + 1024u);
}

TEST_F(RasterSetUpTest, FullScreenWithoutARequestTakesTheLargestModeAtItsRefreshRate) {
    // The adapter offers 1600x1200 at both 60 and 85 Hz, and the largest size is not the last
    // entry, so neither the first match nor the final one would pass by accident.
    D3D9Adapter().modes = {{1024, 768, 60, D3DFMT_X8R8G8B8},
                           {1600, 1200, 60, D3DFMT_X8R8G8B8},
                           {1600, 1200, 85, D3DFMT_X8R8G8B8},
                           {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    // A size of zero by zero stands for no request and leaves the choice to the largest listed
    // mode.
    SetUpFullScreen(0, 0);
    const D3DPRESENT_PARAMETERS& pp = Raster().presentParameters;
    EXPECT_EQ(pp.BackBufferWidth, 1600u);
    EXPECT_EQ(pp.BackBufferHeight, 1200u);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 85u);
    // Full screen uses two back buffers and waits for one vertical blank per present, where the
    // windowed path uses one buffer and presents at once.
    EXPECT_EQ(pp.BackBufferCount, 2u);
    EXPECT_EQ(pp.Windowed, FALSE);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    EXPECT_EQ(Window().resizes, (std::vector<std::pair<int, int>>{{1600, 1200}}));
    // The log prints the raw format numbers: 22 is D3DFMT_X8R8G8B8 and 75 is D3DFMT_D24S8.
    EXPECT_TRUE(LogHas("Raster Formats Decided BackBuffer=22 ZBuffer=75"));
    EXPECT_TRUE(LogHas("Raster Entered 1600x1200 @85"));
}

// 1200x900 and 1440x750 both cover 1,080,000 pixels. The map orders by height and so meets 750
// before 900; the tie must stay with the first one met.
TEST_F(RasterSetUpTest, LargestModeKeepsTheSmallerHeightAmongEqualAreas) {
    D3D9Adapter().modes = {
        {1200, 900, 60, D3DFMT_X8R8G8B8}, {1440, 750, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}};
    RasterConstruct();
    const D3DDISPLAYMODE largest = RasterLargestDisplayMode();
    EXPECT_EQ(largest.Width, 1440u);
    EXPECT_EQ(largest.Height, 750u);
    // With no modes at all the result is a zeroed mode, which callers can tell from a real one by
    // its zero size.
    Raster().displayModes.clear();
    const D3DDISPLAYMODE none = RasterLargestDisplayMode();
    EXPECT_EQ(none.Width, 0u);
    EXPECT_EQ(none.Height, 0u);
}

// When the device cannot be created at the requested size, set-up tries once more with the desktop
// mode. The present parameters, back buffer size and client size must then all describe the
// desktop, not the request.
TEST_F(RasterSetUpTest, RefusedFullScreenSizeFallsBackToTheDesktop) {
    SetUpFullScreen(1920, 1080);
    const D3DPRESENT_PARAMETERS& pp = Raster().presentParameters;
    EXPECT_EQ(pp.BackBufferWidth, 1280u);
    EXPECT_EQ(pp.BackBufferHeight, 1024u);
    // The fallback is still a full-screen device, so it carries the desktop's real refresh rate
    // and not the zero of a windowed one.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(Raster().backBufferWidth, 1280u);
    EXPECT_EQ(Raster().clientHeight, 1024u);
    // Only the requested size is sent to the window; the fallback adds no second resize.
    EXPECT_EQ(Window().resizes, (std::vector<std::pair<int, int>>{{1920, 1080}}));
    EXPECT_TRUE(LogHas("Raster CreateDevice failed for supplied settings trying desktop settings"));
    EXPECT_TRUE(LogHas("Raster Entered 1280x1024 @60"));
}

TEST_F(RasterSetUpTest, ShaderModelFollowsTheVertexShaderVersion) {
    D3D9Adapter().caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    SetUpWindowed();
    EXPECT_EQ(Raster().shaderModel, 0x20u);
}

TEST_F(RasterSetUpTest, MissingFormatsAreLoggedAndTurnCompressionOff) {
    // The list lacks the D3DFMT_A16R16G16B16F shadow map format, and having just DXT1 and DXT5 is
    // not enough to count as DXTN support. Neither gap stops set-up; compression is simply left
    // off.
    D3D9Adapter().textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT5};
    SetUpWindowed();
    EXPECT_TRUE(LogHas("Raster ShadowMap Support Not Found"));
    EXPECT_TRUE(LogHas("Raster DXTN Support Not Found"));
    EXPECT_FALSE(LogHas("Using Compressed Textures"));
    EXPECT_FALSE(Raster().textureManager.UsesCompressedTextures());
}

// One way for set-up to fail for good. The weaken function edits the adapter description before
// set-up runs, and the log lines are ones that must be present, not the full log.
struct FatalCase {
    const char* name;
    std::function<void(D3D9AdapterConfig&)> weaken;
    bool fullScreen;
    const char* message; // null: no message box
    const char* caption;
    std::vector<std::string> logLines;
};

// The fixture is already a test class, so the parameter support is added through
// WithParamInterface; TestWithParam would bring in a second test base.
class RasterFatalSetUpTest : public test::RasterFixture, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(RasterFatalSetUpTest, EndsTheProcessWithExitCodeZero) {
    const FatalCase& c = GetParam();
    c.weaken(D3D9Adapter());
    // Starting from -1 makes a set-up that returns normally fail the check below, since a fatal
    // exit is expected to report 0.
    int exitCode = -1;
    try {
        if (c.fullScreen)
            SetUpFullScreen(1024, 768);
        else
            SetUpWindowed();
    } catch (const ProcessExited& exited) {
        exitCode = exited.code;
    }
    EXPECT_EQ(exitCode, 0);
    if (c.message) {
        // This has to be an ASSERT: with an empty list the test must stop before the next lines
        // index element 0.
        ASSERT_EQ(Window().messageBoxes.size(), 1u);
        EXPECT_EQ(Window().messageBoxes[0].text, c.message);
        EXPECT_EQ(Window().messageBoxes[0].caption, c.caption);
    } else {
        EXPECT_TRUE(Window().messageBoxes.empty());
    }
    for (const std::string& line : c.logLines)
        EXPECT_TRUE(LogHas(line)) << line;
}

// Creation failures are counted per attempt. The windowed path has a single attempt, so one
// failure is fatal, while full screen retries with the desktop mode and needs two. Those two cases
// write to the log and show no message box. Empty capabilities end the same way as vertex shader
// 1.1, because a zero version is also below 2.0. GoogleTest requires the names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    WeakAdapters, RasterFatalSetUpTest,
    ::testing::Values(FatalCase{"NoDirect3D",
                                [](D3D9AdapterConfig& a) { a.available = false; },
                                false,
                                "Couldn't Load DX9",
                                "Error\r\n",
                                {}},
                      FatalCase{
                          "VertexShader11",
                          [](D3D9AdapterConfig& a) { a.caps.VertexShaderVersion = D3DVS_VERSION(1, 1); },
                          false,
                          "No support for vertex shader 2.0 found",
                          "Error",
                          {"Raster SetUp Begin"}},
                      FatalCase{"NoCapabilities",
                                [](D3D9AdapterConfig& a) { a.caps = {}; },
                                false,
                                "No support for vertex shader 2.0 found",
                                "Error",
                                {}},
                      FatalCase{"WindowedNoDepthFormat",
                                [](D3D9AdapterConfig& a) { a.depthFormats = {D3DFMT_D16}; },
                                false,
                                "Couldn't Find ZBuffer Format",
                                "Error",
                                {}},
                      FatalCase{"FullScreenNoDisplayFormat",
                                [](D3D9AdapterConfig& a) { a.displayFormats = {}; },
                                true,
                                "Couldn't find display mode",
                                "Error",
                                {}},
                      FatalCase{"FullScreenNoDepthFormat",
                                [](D3D9AdapterConfig& a) { a.depthFormats = {}; },
                                true,
                                "Couldn't find zbuffer mode",
                                "Error",
                                {}},
                      FatalCase{"WindowedCreationFails",
                                [](D3D9AdapterConfig& a) { a.createDeviceFailures = 1; },
                                false,
                                nullptr,
                                nullptr,
                                {"Raster Error Couldn't Create Device"}},
                      FatalCase{"FullScreenCreationFailsTwice",
                                [](D3D9AdapterConfig& a) { a.createDeviceFailures = 2; },
                                true,
                                nullptr,
                                nullptr,
                                {"Raster CreateDevice failed for supplied settings trying desktop settings",
                                 "Raster Error Couldn't Create Device"}}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

TEST_F(RasterSetUpTest, FullScreenCreationFailingOnceSucceedsWithTheDesktop) {
    // The single failure is used up by the 1024x768 attempt, so the desktop retry succeeds and the
    // final error line must not appear.
    D3D9Adapter().createDeviceFailures = 1;
    SetUpFullScreen(1024, 768);
    EXPECT_EQ(Raster().presentParameters.BackBufferWidth, 1280u);
    EXPECT_TRUE(LogHas("Raster CreateDevice failed for supplied settings trying desktop settings"));
    EXPECT_FALSE(LogHas("Raster Error Couldn't Create Device"));
}

// The hook lambdas capture nothing, so the list they append to has to be reachable without a
// capture.
std::vector<std::string>& HookCalls() {
    static std::vector<std::string> calls;
    return calls;
}

TEST_F(RasterSetUpTest, ModulesAreCalledAtTheirPlacesInSetUpAndTakeDown) {
    // The list is static and outlives a test run, so names from an earlier repetition would
    // otherwise still be in it.
    HookCalls().clear();
    RasterModuleHooks& hooks = RasterHooks();
    hooks.createBuiltIns = [] { HookCalls().push_back("createBuiltIns"); };
    hooks.createParticleBatch = [] { HookCalls().push_back("createParticleBatch"); };
    hooks.releaseParticleBatch = [] { HookCalls().push_back("releaseParticleBatch"); };
    hooks.clearFontCache = [] { HookCalls().push_back("clearFontCache"); };
    hooks.releaseBuiltIns = [] { HookCalls().push_back("releaseBuiltIns"); };
    hooks.onResolutionChanged = [] { HookCalls().push_back("onResolutionChanged"); };
    SetUpWindowed();
    // Set-up stores this hook in the raster state without calling it, which is why its name is
    // absent from the list of calls below.
    EXPECT_EQ(Raster().onResolutionChanged, hooks.onResolutionChanged);
    RasterTakeDown();
    // The particle batch is created after the built-ins and released before them, with the font
    // cache cleared in between. The single list checks both halves and their order.
    EXPECT_EQ(HookCalls(),
              (std::vector<std::string>{"createBuiltIns", "createParticleBatch", "releaseParticleBatch",
                                        "clearFontCache", "releaseBuiltIns"}));
    EXPECT_EQ(Raster().device, nullptr);
    EXPECT_EQ(Raster().direct3d, nullptr);
    EXPECT_EQ(Raster().eventQuery, nullptr);
    EXPECT_EQ(D3D9LastDevice(), nullptr);
    EXPECT_TRUE(LogHas("Starting Raster TakeDown"));
}

} // namespace

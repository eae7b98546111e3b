// Lost devices and resets: what a frame does while lost, the reset's order, re-applied states,
// forgotten bindings, rebuilt surfaces and failed resets.
#include "raster_fixture.h"

#include "raster/g_surface.h"
#include "raster/raster_bindings.h"
#include "raster/raster_draw.h"
#include "raster/raster_state_cache.h"

namespace {

using test::LogCount;
using test::LogHas;

// Puts the test device into lost, resettable or failing states and checks how CheckForRestore and
// RasterReset bring it back. A test usually calls LoseDevice, MakeResettable or FailCall first,
// then CheckForRestore, either directly or through RunFrame, which draws only if the answer is
// true. A lost device is reset only once it is also resettable. Outcomes are read from the
// device's call log and counters, the cached state in Raster(), the error log and a counter raised
// by the resolution hook.
struct Colour {
    float x, y, z, w;
};

// Outlives each test, so SetUp must zero it or counts would carry over from the test before.
int resolutionChanges = 0;

class RasterResetTest : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        resolutionChanges = 0;
        // Serves as a count of successful resets: it goes up once per reset that works and stays
        // put when one fails.
        RasterHooks().onResolutionChanged = [] { ++resolutionChanges; };
    }
    // Both steps are needed. After LoseDevice alone, CheckForRestore returns false and no reset is
    // tried.
    void LoseAndAllowReset() {
        Device().LoseDevice();
        Device().MakeResettable();
    }
    // One frame as the engine runs it; false when the frame was skipped.
    bool RunFrame() {
        // True means only that the frame was not skipped. CheckForRestore also returns true when
        // the reset it tried has failed and the device is still lost.
        if (!CheckForRestore()) return false;
        RasterBeginScene();
        RasterClear(0, Colour{0, 0, 1, 1}, 1.0f);
        RasterDrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        RasterEndScene();
        RasterPresent();
        return true;
    }
};

TEST_F(RasterResetTest, LostDeviceSkipsEveryFrameUntilItCanBeReset) {
    SetUpWindowed();
    Device().LoseDevice();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(RunFrame());
    // Three skipped frames must not have tried a single reset.
    EXPECT_EQ(Device().TotalCount(D3D9Call::Reset), 0u);
    Device().MakeResettable();
    // The reset and the drawing happen in the same frame: CheckForRestore resets, returns true,
    // and the frame goes on to its one draw.
    EXPECT_TRUE(RunFrame());
    EXPECT_FALSE(Device().IsLost());
    EXPECT_EQ(Device().TotalCount(D3D9Call::Reset), 1u);
    EXPECT_EQ(resolutionChanges, 1);
    EXPECT_EQ(Device().LastFrame().Draws().size(), 1u);
}

TEST_F(RasterResetTest, DeviceLostForGoodDrawsAndPresentsNothingAndNothingBreaks) {
    SetUpWindowed();
    Device().LoseDevice();
    for (int frame = 0; frame < 5; ++frame) {
        // The result is dropped on purpose, so all five frames go on to draw on a lost device.
        CheckForRestore();
        // Callers that draw regardless reach a device that accepts and ignores the work.
        RasterBeginScene();
        RasterClear(0, Colour{1, 1, 1, 1}, 1.0f);
        RasterDrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        RasterEndScene();
        RasterPresent();
    }
    EXPECT_EQ(Device().PresentCount(), 0u);
    // The counter includes calls made while lost, one per frame for five frames, although no draw
    // shows up in a presented frame.
    EXPECT_EQ(Device().TotalCount(D3D9Call::DrawPrimitive), 5u);
    EXPECT_TRUE(Device().LastFrame().Draws().empty());
    // A failed present is logged every time, while a clear on a lost device counts as a success
    // and logs nothing.
    EXPECT_EQ(LogCount("Raster Error Present Failed"), 5u);
    EXPECT_FALSE(LogHas("Raster Error Clear Failed"));
    // The white clear never reached the back buffer.
    EXPECT_EQ(Device().ImplicitBackBuffer()->ColorAt(0, 0), 0xFF000000u);
}

TEST_F(RasterResetTest, ResetForgetsBindingsAndReappliesEveryKnownState) {
    SetUpWindowed();
    RasterState& r = Raster();
    IDirect3DDevice9& device = Device();
    IDirect3DTexture9* texture = nullptr;
    // The texture and index buffer are in the managed pool so that they can stay alive across the
    // reset. A live default-pool object would make it fail.
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device.CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device.CreateVertexDeclaration(elements, &declaration), D3D_OK);
    const DWORD vertexCode[] = {D3DVS_VERSION(2, 0), 0x1, 0x0000FFFF};
    IDirect3DVertexShader9* vertexShader = nullptr;
    ASSERT_EQ(device.CreateVertexShader(vertexCode, &vertexShader), D3D_OK);
    const DWORD pixelCode[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(device.CreatePixelShader(pixelCode, &pixelShader), D3D_OK);

    RasterBindStageTexture(3, texture);
    RasterBindIndices(indices);
    RasterBindVertexShader(declaration, vertexShader);
    RasterBindPixelShader(pixelShader);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RasterSetSamplerState(5, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // Written straight into the cached state, with no device call. The value can therefore reach
    // the device only if the reset sends the cached states again.
    r.stageStates[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    r.stageStateKnown[1][D3DTSS_COLOROP] = true;

    LoseAndAllowReset();
    // Empties the log so that its first entry is the cooperative-level test made by
    // CheckForRestore.
    ForgetCalls();
    ASSERT_TRUE(CheckForRestore());
    const std::vector<std::string> calls = Calls();
    // Everything is unbound before Reset and the event query is created again after it. All eight
    // stages are cleared, although only stage 3 held a texture. In the log an object shows as 0
    // when null and 1 otherwise.
    const std::vector<std::string> releaseOrder = {"TestCooperativeLevel()",
                                                   "SetTexture(0,0)",
                                                   "SetTexture(1,0)",
                                                   "SetTexture(2,0)",
                                                   "SetTexture(3,0)",
                                                   "SetTexture(4,0)",
                                                   "SetTexture(5,0)",
                                                   "SetTexture(6,0)",
                                                   "SetTexture(7,0)",
                                                   "SetIndices(0)",
                                                   "SetStreamSource(0,0,0,0)",
                                                   "SetStreamSourceFreq(0,1)",
                                                   "SetStreamSource(1,0,0,0)",
                                                   "SetStreamSourceFreq(1,1)",
                                                   "Reset()",
                                                   "CreateQuery(8)"};
    // Guards the next line, where a shorter log would put the end iterator out of range.
    ASSERT_GE(calls.size(), releaseOrder.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + releaseOrder.size()), releaseOrder);

    // Every known state is on the device again, the texture-stage state before its sampler's states.
    const D3D9DeviceState& state = device.State();
    for (size_t s = 0; s < RasterRenderStateCount; ++s) {
        // A state not marked as known has no cached value worth comparing.
        if (!r.renderStateKnown[s]) continue;
        EXPECT_EQ(state.renderStates[s], r.renderStates[s]) << "render state " << s;
    }
    EXPECT_EQ(state.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(state.samplerStates[5][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(state.stageStates[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_SELECTARG1));
    // The logged numbers are the Direct3D enum values: stage 1, D3DTSS_COLOROP (1),
    // D3DTOP_SELECTARG1 (2). The sampler call below is sampler 1, D3DSAMP_MINFILTER (6),
    // D3DTEXF_LINEAR (2).
    const auto stageCall = std::find(calls.begin(), calls.end(), "SetTextureStageState(1,1,2)");
    const auto samplerCall = std::find(calls.begin(), calls.end(), "SetSamplerState(1,6,2)");
    ASSERT_NE(stageCall, calls.end());
    EXPECT_LT(stageCall, samplerCall);
    // D3DRS_CULLMODE is 22 and D3DCULL_NONE is 1, so the cull mode is sent exactly once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetRenderState(22,1)"), 1);

    // The cached bindings must be null after a reset. If an old pointer stayed, binding the same
    // object again would look like a repeat and never reach the device.
    for (IDirect3DBaseTexture9* bound : r.stageTextures)
        EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(r.currentIndexBuffer, nullptr);
    EXPECT_EQ(r.currentVertexShader, nullptr);
    EXPECT_EQ(r.currentVertexDeclaration, nullptr);
    EXPECT_EQ(r.currentPixelShader, nullptr);
    EXPECT_EQ(r.streamFrequencies[0], 1u);

    // The objects bound before the reset reach the device again.
    ForgetCalls();
    // The same pointers as before the reset, yet each bind gives device calls.
    RasterBindStageTexture(3, texture);
    RasterBindVertexShader(declaration, vertexShader);
    RasterBindPixelShader(pixelShader);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTexture(3,1)", "SetVertexDeclaration(1)",
                                                 "SetVertexShader(1)", "SetPixelShader(1)"}));
    // Managed objects keep their contents across the reset.
    EXPECT_EQ(texture->Level(0)->Desc().Pool, D3DPOOL_MANAGED);

    // Unbinds first, so that the raster state doesn't keep pointers to objects released just
    // below.
    RasterBindStageTexture(3, nullptr);
    RasterClearVertexPipeline();
    RasterDisablePixelShader();
    RasterBindIndices(nullptr);
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{texture, indices, declaration, vertexShader, pixelShader})
        object->Release();
}

TEST_F(RasterResetTest, FailedResetIsLoggedWithItsCodeAndRetriedNextFrame) {
    SetUpWindowed();
    LoseAndAllowReset();
    Device().FailCall(D3D9Call::Reset);
    // The failed reset still returns true, so the caller would go on to draw this frame.
    EXPECT_TRUE(CheckForRestore());
    EXPECT_TRUE(LogHas("Reseting device failed " + std::to_string(D3DERR_INVALIDCALL)));
    // The same code written out: D3DERR_INVALIDCALL is 0x8876086C, which is -2005530516 as a
    // signed 32-bit number.
    EXPECT_TRUE(LogHas("Reseting device failed -2005530516"));
    // The query is created only after a reset that worked, so it stays null until the retry below.
    EXPECT_EQ(Raster().eventQuery, nullptr);
    EXPECT_EQ(resolutionChanges, 0);
    EXPECT_TRUE(Device().IsLost());
    // No new MakeResettable is needed: the device is still lost and resettable, and the injected
    // failure is used up.
    EXPECT_TRUE(CheckForRestore());
    EXPECT_FALSE(Device().IsLost());
    EXPECT_NE(Raster().eventQuery, nullptr);
    EXPECT_EQ(resolutionChanges, 1);
}

// Direct3D 9 refuses a reset while a default-pool resource is alive. This texture belongs to the
// test, so the raster code can't release it.
TEST_F(RasterResetTest, LiveDefaultPoolObjectBlocksTheResetUntilReleased) {
    SetUpWindowed();
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(Device().CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &target, nullptr),
              D3D_OK);
    LoseAndAllowReset();
    CheckForRestore();
    EXPECT_TRUE(LogHas("Reseting device failed " + std::to_string(D3DERR_INVALIDCALL)));
    // Drops the only reference, which lets the next CheckForRestore reset the device.
    target->Release();
    CheckForRestore();
    EXPECT_FALSE(Device().IsLost());
}

TEST_F(RasterResetTest, DepthStencilSurfacesAreReleasedAndRebuiltWithTheirDescription) {
    SetUpWindowed();
    std::shared_ptr<GSurface> depth = RasterCreateDepthStencilSurface(64, 32);
    ASSERT_TRUE(depth);
    std::shared_ptr<GSurface> failing = RasterCreateDepthStencilSurface(16, 16);
    LoseAndAllowReset();
    // The second rebuild fails; the wrapper is left without a surface.
    Device().FailCall(D3D9Call::CreateDepthStencilSurface, 1);
    ASSERT_TRUE(CheckForRestore());
    EXPECT_FALSE(Device().IsLost());
    // Adds two booleans, so 1 means exactly one surface came back. Which of the two it is doesn't
    // matter to the test.
    const int rebuilt = (depth->surface != nullptr) + (failing->surface != nullptr);
    EXPECT_EQ(rebuilt, 1);
    GSurface* survivor = depth->surface ? depth.get() : failing.get();
    EXPECT_EQ(survivor->surface->Desc().Format, D3DFMT_D16);
    // Compared with the wrapper's own description, so the check holds whether the 64 or the 16
    // wide surface survived.
    EXPECT_EQ(survivor->surface->Desc().Width, survivor->description.Width);
    EXPECT_TRUE(LogHas("Raster Error CreateDepthStencilSurface Failed for rebuild"));
}

TEST_F(RasterResetTest, OtherCooperativeResultsAreLoggedAndTheFrameDraws) {
    SetUpWindowed();
    // The injected result is neither lost nor ready for reset. CheckForRestore logs such a result,
    // tries no reset and lets the frame draw.
    Device().FailCall(D3D9Call::TestCooperativeLevel, 1, D3DERR_DRIVERINTERNALERROR);
    EXPECT_TRUE(CheckForRestore());
    Device().FailCall(D3D9Call::TestCooperativeLevel, 1, E_FAIL);
    EXPECT_TRUE(CheckForRestore());
    EXPECT_TRUE(LogHas("CheckForRestore had D3DERR_DRIVERINTERNALERROR"));
    EXPECT_TRUE(LogHas("CheckForRestore had unknown"));
    EXPECT_EQ(Device().TotalCount(D3D9Call::Reset), 0u);
}

TEST_F(RasterResetTest, FullScreenResetAsksForTwoBackBuffersOfTheKnownSize) {
    SetUpFullScreen(1024, 768);
    // Spoils the width and the count, so 1024 and 2 can appear below only if the reset fills them
    // in again.
    Raster().presentParameters.BackBufferWidth = 0;
    Raster().presentParameters.BackBufferCount = 7;
    LoseAndAllowReset();
    ASSERT_TRUE(CheckForRestore());
    EXPECT_FALSE(Device().IsLost());
    EXPECT_EQ(Raster().presentParameters.BackBufferWidth, 1024u);
    EXPECT_EQ(Raster().presentParameters.BackBufferCount, 2u);
    // Read from the device, not from Raster(), which shows that the size was also passed on in the
    // reset.
    EXPECT_EQ(Device().PresentParameters().BackBufferHeight, 768u);
}

TEST_F(RasterResetTest, DirectResetRunsEvenWhenTheDeviceIsNotLost) {
    SetUpWindowed();
    // Skips CheckForRestore, where a healthy device would not be reset. The hook and the new event
    // query follow here just the same.
    RasterReset();
    EXPECT_EQ(Device().TotalCount(D3D9Call::Reset), 1u);
    EXPECT_EQ(resolutionChanges, 1);
    EXPECT_NE(Raster().eventQuery, nullptr);
}

} // namespace

// The render-thread check: every device-reaching raster operation throws bad_thread off that thread,
// before it touches the device.
#include "raster_fixture.h"

#include "raster/bad_thread.h"
#include "raster/g_surface.h"
#include "raster/raster_bindings.h"
#include "raster/raster_draw.h"
#include "raster/raster_state_cache.h"

#include <functional>
#include <optional>
#include <thread>

namespace {

// Runs raster operations on a second thread and checks that each is refused before it reaches the
// device. One parameterised test takes its cases from a table: it sums the test device's counters
// over every kind of call, runs the operation elsewhere, then expects a bad_thread with a fixed
// value and an unchanged sum. The test's own thread counts as the render thread once the fixture
// has set the device up. Two further tests hold the exceptions: setters given a value already
// cached, and the state before any set-up.
uint64_t TotalDeviceCalls(const IDirect3DDevice9& device) {
    uint64_t total = 0;
    for (size_t i = 0; i < D3D9CallCount; ++i)
        total += device.TotalCount(static_cast<D3D9Call>(i));
    return total;
}

// Runs the operation on a second thread; the value of the bad_thread it threw, if any.
std::optional<uint32_t> ThrownOnAnotherThread(const std::function<void()>& operation) {
    // Written by the second thread and read only after the join, so it needs no lock.
    std::optional<uint32_t> thrown;
    std::thread([&] {
        try {
            // Any other exception type would leave the thread's function and end the whole test
            // program through std::terminate.
            operation();
        } catch (const bad_thread& e) {
            thrown = e.value;
        }
    }).join();
    return thrown;
}

// The name becomes the suffix of the generated test's name, so it must be unique in the table and
// hold only letters, digits or underscores.
struct OffThreadCase {
    const char* name;
    std::function<void()> operation;
};

class RasterRenderThreadTest : public test::RasterFixture,
                               public ::testing::WithParamInterface<OffThreadCase> {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpWindowed();
        // One open scene, so that the closing call would reach the device.
        RasterBeginScene();
    }
    // Runs on the render thread, so this call is allowed. It closes the scene from SetUp, which is
    // still open even after the EndScene case, because that call threw.
    void TearDown() override {
        RasterEndScene();
        RasterFixture::TearDown();
    }
};

TEST_P(RasterRenderThreadTest, ThrowsBadThreadBeforeAnyDeviceCall) {
    // Taken after SetUp, so the calls that built the device and opened the scene are in both sums
    // and cancel out.
    const uint64_t before = TotalDeviceCalls(Device());
    const std::optional<uint32_t> thrown = ThrownOnAnotherThread(GetParam().operation);
    // An assertion, not an expectation: reading an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(*thrown, 0xABCDEF00u);
    EXPECT_EQ(TotalDeviceCalls(Device()), before);
}

// Namespace scope lets the lambdas in the table use these arrays without a capture.
const float someFloats[8] = {};
const uint16_t someIndices[3] = {0, 1, 2};

// The state setters must be given values that differ from the cached ones, or they return before
// the thread check. After windowed set-up D3DRS_ZENABLE is cached as 1 and the min filter of
// sampler 0 as linear, so the cases pass 0 and point.
INSTANTIATE_TEST_SUITE_P(
    Operations, RasterRenderThreadTest,
    ::testing::Values(
        OffThreadCase{"BeginScene", RasterBeginScene}, OffThreadCase{"EndScene", RasterEndScene},
        OffThreadCase{"Present", RasterPresent}, OffThreadCase{"CheckForRestore", [] { CheckForRestore(); }},
        OffThreadCase{"Reset", RasterReset},
        OffThreadCase{"DeviceSetRenderState",
                      [] { RasterDeviceSetRenderState(Raster().device, D3DRS_ZENABLE, 1); }},
        OffThreadCase{"DeviceSetSamplerState",
                      [] { RasterDeviceSetSamplerState(Raster().device, 0, D3DSAMP_MINFILTER, 1); }},
        OffThreadCase{"SetRenderStateChanged", [] { RasterSetRenderState(D3DRS_ZENABLE, 0); }},
        OffThreadCase{"SetSamplerStateChanged",
                      [] { RasterSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT); }},
        OffThreadCase{"Clear", [] { RasterClearDepthStencil(0, 1.0f); }},
        OffThreadCase{"DrawPrimitive", [] { RasterDrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); }},
        OffThreadCase{"DrawIndexedPrimitive", [] { RasterDrawIndexedPrimitive(0, 3, 1); }},
        OffThreadCase{"DrawIndexedTrianglesUP",
                      [] { RasterDrawIndexedTrianglesUP(3, 1, someIndices, someFloats); }},
        OffThreadCase{"DrawQuadStripUP", [] { RasterDrawQuadStripUP(someFloats); }},
        OffThreadCase{"VertexConstants", [] { RasterSetVertexShaderConstantF(0, someFloats, 1); }},
        OffThreadCase{"PixelVector", [] { RasterSetPixelShaderVector(1, 2, 3, 4); }},
        OffThreadCase{"Viewport", [] { RasterSetFullViewport(); }},
        OffThreadCase{"ShowCursor", [] { RasterShowCursor(false); }},
        OffThreadCase{"CursorPosition", [] { RasterSetCursorPosition(1, 2); }},
        OffThreadCase{"WaitForGpu", RasterWaitForGpu},
        OffThreadCase{"TextureMemory", [] { RasterGetAvailableTextureMemoryMB(); }},
        OffThreadCase{"StageTexture", [] { RasterBindStageTexture(0, nullptr); }},
        OffThreadCase{"StreamSource", [] { RasterBindStreamSource(0, nullptr, 0); }},
        OffThreadCase{"StreamFrequency", [] { RasterSetStreamSourceFreq(0, 1); }},
        OffThreadCase{"Indices", [] { RasterBindIndices(nullptr); }},
        OffThreadCase{"ClearVertexPipeline", RasterClearVertexPipeline},
        OffThreadCase{"WrapSurface", [] { RasterWrapSurface(nullptr); }},
        OffThreadCase{"GetBackBuffer", [] { RasterGetBackBuffer(); }},
        OffThreadCase{"GetDepthStencil", [] { RasterGetDepthStencilSurface(); }},
        OffThreadCase{"CreateDepthStencil", [] { RasterCreateDepthStencilSurface(16, 16); }},
        OffThreadCase{"SetRenderTarget0", [] { RasterSetRenderTarget0(nullptr); }},
        OffThreadCase{"SetDepthStencil", [] { RasterSetDepthStencilSurface(nullptr); }},
        OffThreadCase{"ReleaseSurfaces", RasterReleaseSurfaces},
        OffThreadCase{"RebuildSurfaces", RasterRebuildSurfaces}),
    [](const ::testing::TestParamInfo<OffThreadCase>& info) { return std::string(info.param.name); });

class RasterRenderThreadRuleTest : public test::RasterFixture {};

// Depends on the values windowed set-up leaves in the cache. If one of those defaults changes, the
// matching call here stops being a repeat and throws.
TEST_F(RasterRenderThreadRuleTest, CachedEqualValueOffThreadReturnsWithoutAThrow) {
    SetUpWindowed();
    const uint64_t before = TotalDeviceCalls(Device());
    // One throw from any of the four calls fails the expectation, and the calls after it don't
    // run.
    EXPECT_FALSE(ThrownOnAnotherThread([] {
                     RasterSetRenderState(D3DRS_ZENABLE, 1);
                     RasterSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
                     RasterBindPixelShader(nullptr);
                     RasterDisablePixelShader();
                 }).has_value());
    EXPECT_EQ(TotalDeviceCalls(Device()), before);
}

// Only RasterConstruct has run, so even the thread that called it is refused.
TEST_F(RasterRenderThreadRuleTest, BeforeSetUpNoThreadIsTheRenderThread) {
    RasterConstruct();
    EXPECT_FALSE(RasterOnRenderThread());
    EXPECT_THROW(RasterBeginScene(), bad_thread);
    EXPECT_THROW(RasterReleaseSurfaces(), bad_thread);
    // Without a device a cursor move reaches nothing, so it is not checked.
    EXPECT_NO_THROW(RasterSetCursorPosition(3, 4));
}

} // namespace

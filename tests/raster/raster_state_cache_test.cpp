// The render-state and sampler-state caches: read-back, skipped writes, failed writes and the state groups.
#include "raster_fixture.h"

#include "raster/raster_draw.h"
#include "raster/raster_state_cache.h"

#include "raster/bad_thread.h"

#include <functional>
#include <thread>

namespace {

using test::LogCount;
using test::LogHas;

// Checks the caches that stand between the raster functions and the device, using the exact list
// of device calls as evidence. Each test starts from a windowed device with the recorded calls
// forgotten, so Calls() holds just what the test itself caused. A state goes from unknown to known
// through one read-back; after that an equal value costs nothing and a different one costs one
// write. The parameterised part applies the same rule to the functions that set several states
// together.
class RasterStateCacheTest : public test::RasterFixture {
protected:
    // The base set-up comes first and the calls are forgotten last; otherwise the reads and writes
    // of the initial states would appear in every expected list.
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpWindowed();
        ForgetCalls();
    }
};

TEST_F(RasterStateCacheTest, UnknownStateIsReadBackOnceAndAnEqualValueNeverReachesTheDevice) {
    // Set-up does not touch the stencil state, which makes it a usable unknown. The device already
    // holds FALSE, so the first set costs a read but no write.
    EXPECT_FALSE(Raster().renderStateKnown[D3DRS_STENCILENABLE]);
    RasterSetRenderState(D3DRS_STENCILENABLE, FALSE);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetRenderState(52)"}));
    EXPECT_TRUE(Raster().renderStateKnown[D3DRS_STENCILENABLE]);
    ForgetCalls();
    RasterSetRenderState(D3DRS_STENCILENABLE, FALSE);
    EXPECT_TRUE(Calls().empty());
}

// Off the render thread not even the read-back of an unknown state may reach the device.
TEST_F(RasterStateCacheTest, UnknownStateSetOffTheRenderThreadThrowsBeforeAnyDeviceCall) {
    int thrown = 0;
    std::thread([&] {
        // The unary plus turns each lambda into a plain function pointer, giving both the one
        // common type that the braced list needs.
        for (auto set : {+[] { RasterSetRenderState(D3DRS_STENCILENABLE, TRUE); },
                         +[] { RasterSetSamplerState(5, D3DSAMP_BORDERCOLOR, 1); }})
            try {
                set();
            } catch (const bad_thread&) {
                ++thrown;
            }
    }).join();
    // The join above ends the other thread before the counter is read here, so the plain int needs
    // no lock.
    EXPECT_EQ(thrown, 2);
    EXPECT_TRUE(Calls().empty());
    // The flag must stay false: if it had been set before the throw, a later call would trust a
    // cached value that was never read.
    EXPECT_FALSE(Raster().renderStateKnown[D3DRS_STENCILENABLE]);
}

TEST_F(RasterStateCacheTest, ChangedValueIsWrittenOnceAndTheRepeatCostsNothing) {
    RasterSetRenderState(D3DRS_STENCILENABLE, TRUE);
    // The device holds 0, so the read-back is followed by a write. The repeat finds the state
    // known and equal and makes no call.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetRenderState(52)", "SetRenderState(52,1)"}));
    ForgetCalls();
    RasterSetRenderState(D3DRS_STENCILENABLE, TRUE);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Device().State().renderStates[D3DRS_STENCILENABLE], 1u);
}

TEST_F(RasterStateCacheTest, FailedRenderStateWriteKeepsTheCacheAndIsRetried) {
    // The failure applies to one call only, as the retry below goes through. The log names state
    // 22, the cull mode, and the refused value 1, D3DCULL_NONE.
    Device().FailCall(D3D9Call::SetRenderState);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_TRUE(LogHas("Raster Error SetRenderState Failed 22 -> 1"));
    // The cache must keep the old value after a failed write. Had it taken the new one, the retry
    // would look like a repeat and be skipped, leaving the device on the old cull mode.
    EXPECT_EQ(Raster().renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(Device().State().renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CCW));
    ForgetCalls();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(22,1)"}));
    EXPECT_EQ(Raster().renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
    EXPECT_EQ(LogCount("Raster Error SetRenderState Failed 22 -> 1"), 1u);
}

TEST_F(RasterStateCacheTest, FailedSamplerStateWriteKeepsTheCacheAndIsRetried) {
    Device().FailCall(D3D9Call::SetSamplerState);
    RasterSetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    EXPECT_TRUE(LogHas("Raster Error SetSamplerState Failed [2] 1 -> 3"));
    // Sampler states lie in one flat array with 15 slots per sampler, so the address mode of
    // sampler 2 is at 2 * 15 + 1 = 31.
    EXPECT_EQ(Raster().samplerStates[2 * 15 + D3DSAMP_ADDRESSU], static_cast<uint32_t>(D3DTADDRESS_WRAP));
    ForgetCalls();
    RasterSetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSamplerState(2,1,3)"}));
    EXPECT_EQ(Device().State().samplerStates[2][D3DSAMP_ADDRESSU], static_cast<uint32_t>(D3DTADDRESS_CLAMP));
}

TEST_F(RasterStateCacheTest, GettersReadBackOnlyWhatIsUnknown) {
    // Clearing the flag by hand forces one read, and the second call is then answered from the
    // cache. The filter is known from set-up, while the address mode is not and adds the read of
    // sampler 0.
    Raster().renderStateKnown[D3DRS_FILLMODE] = false;
    EXPECT_EQ(RasterGetFillMode(), static_cast<DWORD>(D3DFILL_SOLID));
    EXPECT_EQ(RasterGetFillMode(), static_cast<DWORD>(D3DFILL_SOLID));
    EXPECT_EQ(RasterGetSamplerState(D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(RasterGetSamplerState(D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetRenderState(8)", "GetSamplerState(0,2)"}));
}

// Such values must be dropped before any indexing. Type 15 of sampler 0, for example, would land
// on slot 15, which belongs to sampler 1.
TEST_F(RasterStateCacheTest, StatesOutsideTheCacheAreIgnored) {
    RasterSetRenderState(static_cast<D3DRENDERSTATETYPE>(210), 1);
    RasterSetSamplerState(8, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    RasterSetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(15), 1);
    EXPECT_TRUE(Calls().empty());
}

// The prepare step brings the states into a condition where the action has something to change; it
// may be null when the state after set-up already does. The calls are the complete list expected,
// in order.
struct GroupCase {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> action;
    std::vector<std::string> calls;
};

class RasterStateGroupTest : public RasterStateCacheTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(RasterStateGroupTest, WritesExactlyTheChangedStatesInOrder) {
    const GroupCase& c = GetParam();
    // An empty std::function throws when called, so cases with a null prepare step are skipped
    // here.
    if (c.prepare) c.prepare();
    // Forgetting the calls after the preparation leaves just those of the action to compare.
    ForgetCalls();
    c.action();
    EXPECT_EQ(Calls(), c.calls);
}

// States that already match produce no call, so each list depends on its preparation.
// EnableZTestNoWrite writes only state 7 because the disabled depth buffer already left state 14
// at 0. In EnableAlphaBlend the second argument goes to the destination blend (state 20, value 2
// for ONE) and the third to the source blend (state 19, value 1 for ZERO). The sampler addresses
// and the scissor switch are unknown after set-up, hence the reads before their first writes.
INSTANTIATE_TEST_SUITE_P(
    Groups, RasterStateGroupTest,
    ::testing::Values(
        GroupCase{"EnableZBuffer",
                  RasterDisableZBuffer,
                  RasterEnableZBuffer,
                  {"SetRenderState(7,1)", "SetRenderState(14,1)"}},
        GroupCase{
            "EnableZTestNoWrite", RasterDisableZBuffer, RasterEnableZTestNoWrite, {"SetRenderState(7,1)"}},
        GroupCase{
            "DisableZBuffer", nullptr, RasterDisableZBuffer, {"SetRenderState(7,0)", "SetRenderState(14,0)"}},
        GroupCase{"EnableAlphaTest",
                  nullptr,
                  [] { RasterEnableAlphaTest(128); },
                  {"SetRenderState(15,1)", "SetRenderState(25,5)", "SetRenderState(24,128)"}},
        GroupCase{"DisableAlphaTest",
                  [] { RasterEnableAlphaTest(1); },
                  RasterDisableAlphaTest,
                  {"SetRenderState(15,0)"}},
        GroupCase{"EnableAlphaBlend",
                  RasterDisableAlphaBlend,
                  [] { RasterEnableAlphaBlend(D3DBLENDOP_REVSUBTRACT, D3DBLEND_ONE, D3DBLEND_ZERO); },
                  {"SetRenderState(27,1)", "SetRenderState(20,2)", "SetRenderState(19,1)",
                   "SetRenderState(171,3)"}},
        GroupCase{"DisableAlphaBlendAndTest",
                  RasterSetAlphaBlendStates,
                  RasterDisableAlphaBlendAndTest,
                  {"SetRenderState(27,0)", "SetRenderState(15,0)"}},
        GroupCase{"SetAlphaBlendStates",
                  RasterDisableAlphaBlendAndTest,
                  RasterSetAlphaBlendStates,
                  {"SetRenderState(27,1)", "SetRenderState(15,1)", "SetRenderState(25,5)"}},
        GroupCase{"SetSamplerAddress",
                  nullptr,
                  [] { RasterSetSamplerAddress(3, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR); },
                  {"GetSamplerState(3,1)", "SetSamplerState(3,1,3)", "GetSamplerState(3,2)",
                   "SetSamplerState(3,2,2)"}},
        GroupCase{"SetScissorRect",
                  nullptr,
                  [] { RasterSetScissorRect(639, 479); },
                  {"GetRenderState(174)", "SetRenderState(174,1)", "SetScissorRect(1,1,639,479)"}},
        GroupCase{"DisableScissor",
                  [] { RasterSetScissorRect(639, 479); },
                  RasterDisableScissor,
                  {"SetRenderState(174,0)"}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

} // namespace

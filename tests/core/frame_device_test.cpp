// The frame's device role hands the scene renderer its module calls, only while a device exists.
#include "core/frame_services.h"
#include "raster/raster_fixture.h"
#include "scenario/scenario_scene_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each override adds its own name to one list, so a test can check both which calls arrived and
// their order.
class RecordingRenderer : public ScenarioSceneRenderer {
public:
    void SetUpModules() override { calls.push_back("SetUpModules"); }
    void TakeDownModules() override { calls.push_back("TakeDownModules"); }
    void UpdateRenderTargets() override { calls.push_back("UpdateRenderTargets"); }
    void OnResolutionChanged() override { calls.push_back("OnResolutionChanged"); }
    std::vector<std::string> calls;
};

class FrameDeviceRole : public test::RasterFixture {};

TEST_F(FrameDeviceRole, RendererModuleCallsReachTheSceneRendererOnlyWithADevice) {
    auto recorder = std::make_shared<RecordingRenderer>();
    // The recorder takes the renderer's place and the previous one is kept for the end of the
    // test.
    const std::shared_ptr<ScenarioSceneRenderer> previous = scene_renderer.exchange(recorder);
    FrameDevice device;
    const auto callAll = [&device] {
        device.SetUpRendererModules();
        device.UpdateRenderTargets();
        device.OnResolutionChanged();
        device.TakeDownRendererModules();
    };
    // No device exists yet, so all four calls must stop in the role.
    callAll();
    EXPECT_TRUE(recorder->calls.empty());
    SetUpWindowed();
    callAll();
    // The same four calls now arrive in the order made, the first and last under the renderer's
    // shorter names.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"SetUpModules", "UpdateRenderTargets",
                                                         "OnResolutionChanged", "TakeDownModules"}));
    // The checks above are EXPECTs, which do not leave the test on failure, so this line still
    // puts the renderer back.
    scene_renderer.exchange(previous);
}

} // namespace

// An interface beside a running scenario whose drawn map has its scenes, on an 800 x 600 screen.
#pragma once

#include "interface_fixture.h"

#include "core/scenario_owner.h"
#include "raster/raster_state.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_scene.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"

#include <memory>

namespace test {

// Puts an interface next to a running scenario with a drawn scene, for test classes that derive
// from it. SetUp prepares the screen, then the main Lua state, the scenario made on it, and last
// the interface state through Make. The scene pointer refers into the scenario's map, so it is
// valid only while the scenario lives. Derived classes call this SetUp before their own work and
// this TearDown after it.
class InterfaceSceneFixture : public InterfaceFixture {
protected:
    void SetUp() override {
        rasterGlobal = RasterGlobal::Build;
        InterfaceFixture::SetUp();
        // An 800 x 600 screen filling the window.
        RasterState& r = Raster();
        r.backBufferWidth = r.clientWidth = r.presentParameters.BackBufferWidth = 800;
        r.backBufferHeight = r.clientHeight = r.presentParameters.BackBufferHeight = 600;
        mainState.Open();
        scenario = MakeScenario(1, 13, mainState);
        scenario->CreateNew("Valley", 64, 64);
        RunningFrameScenario() = scenario;
        const GSceneRef drawn = scenario->DrawnScene();
        scene = &MapScene(*drawn.map, drawn.index);
        Make("DeclareGlobal('Value', 0) DeclareGlobal('Other', 0)");
    }
    void TearDown() override {
        // Both owners let go of the scenario before the Lua state it was made with closes. The
        // textures go after ui, which can hold a use of one.
        RunningFrameScenario().reset();
        scenario.reset();
        mainState.Close();
        ui.reset();
        Raster().textureManager.DeleteAll();
        InterfaceFixture::TearDown();
    }
    float Number(const char* name) { return Global(name).AsNumber(); }
    GFXCameraState& View() { return scene->cameraState; }
    // A camera at (100, 200, 300) looking straight down with x to the screen's right.
    void LookStraightDown() {
        scene->camera.position = {100.0f, 200.0f, 300.0f};
        scene->camera.forward = {0.0f, 0.0f, -1.0f};
        scene->camera.side = {1.0f, 0.0f, 0.0f};
        scene->camera.up = {0.0f, 1.0f, 0.0f};
        scene->camera.xScale = 1.0f;
        scene->camera.yScale = 1.0f;
    }

    LuaState mainState;
    std::shared_ptr<GScenario> scenario;
    GFXScene* scene = nullptr;
};

} // namespace test

// A device, the render modules set up and a map whose terrain blocks the frame draws, seen from high
// above its middle.
#pragma once

#include "render_frame_fixture.h"

#include "map/g_ai_map.h"
#include "render/gfx_map_scenes.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {

// A device, the modules set up and a map whose terrain the frame draws.
class TerrainFrame : public RenderFrameFixture {
protected:
    void TearDown() override {
        map.reset();
        RenderFrameFixture::TearDown();
    }

    void StartMap(uint32_t width, uint32_t height) {
        Set("ToneMaping", false);
        Set("Bloom", false);
        Set("PointLights", false);
        // The splatter passes alone: no shadow map and (in MapView) no fog of war, unless a test
        // turns them on.
        Set("ShadowMapSize", 0.0f);
        StartDevice();
        GMapContext context;
        context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
        map = std::make_unique<GAIMap>(context, 0, "Test", width, height);
        for (uint32_t i = 0; i < 16; ++i)
            textures[i] =
                Raster().textureManager.GetColorTexture("splat" + std::to_string(i), 0xff000000u + i);
    }

    // The map's drawn scene, looking down on the map from above its middle.
    GFXScene& MapView() {
        GFXScene& view = MapScene(*map, 0);
        for (uint32_t i = 0; i < 16; ++i) {
            view.splatterTextures[i].texture.Set(textures[i]);
            view.splatterTextures[i].scale = static_cast<float>(i + 1);
        }
        view.flyMode = 1;
        view.fogOfWarOn = 0;
        view.cameraState.farPlane = 100000.0f;
        view.camera.position = {view.worldWidth / 2.0f, view.worldHeight / 2.0f, 20000.0f};
        // Not quite vertical, so the camera has a side vector.
        view.camera.forward = {0.0f, 0.001f, -0.9999995f};
        view.camera.fieldOfView = 90.0f;
        return view;
    }

    std::vector<std::string> FrameOf(GFXScene& view) {
        GFXFrameInputs inputs;
        ForgetCalls();
        RasterBeginScene();
        GFXScenePasses(view, modules, switches).RenderFrame(inputs);
        RasterEndScene();
        return FrameListing(Device().CurrentFrame(), AllNames());
    }

    FrameNames AllNames() {
        FrameNames names = ShaderNames(Names());
        for (GTexture* texture : textures)
            NameTexture(names, texture);
        return names;
    }

    // Draws of the frame: base vertex and triangle count.
    std::vector<std::pair<int32_t, uint32_t>> BlockDraws() {
        std::vector<std::pair<int32_t, uint32_t>> draws;
        for (const D3D9DrawCall& draw : Device().CurrentFrame().Draws())
            if (draw.call == D3D9Call::DrawIndexedPrimitive)
                draws.emplace_back(draw.baseVertex, draw.primitiveCount);
        return draws;
    }

    std::unique_ptr<GAIMap> map;
    std::array<GTexture*, 16> textures{};
};

} // namespace test

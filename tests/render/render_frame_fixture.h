// A stand-in device with the raster's built-ins, the HDR shader files, the render modules set up and
// one small scene, and the frame's listing with every object named.
#pragma once

#include "raster/built_in_shaders.h"
#include "raster/g_shader.h"
#include "raster/g_surface.h"
#include "raster/g_texture.h"
#include "raster/raster_device.h"
#include "raster/raster_fixture.h"
#include "raster/raster_modules.h"
#include "render/gfx_hdr.h"
#include "render/gfx_orm_frame.h"
#include "render/gfx_scene.h"
#include "render/gfx_scene_frame.h"
#include "render/gfx_scene_passes.h"
#include "render/gfx_terrain_frame.h"
#include "render_test_support.h"
#include "support/frame_listing.h"
#include "terrain_shader_files.h"
#include "userdata/local_saved_data.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace test {

inline const char* const BuiltInPixelShaderNames[] = {
    "notexture",  "simpletexture",       "textureonly",   "alphaonly",   "alphareplicate",
    "textodepth", "textodepthplusalpha", "signedtexture", "greytexture", "redtoall"};

class RenderFrameFixture : public RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        WriteBuiltInShaders();
        for (size_t i = 0; i < HDRShaderCount; ++i)
            WritePixelShaderFiles(GFXHDRShaderName(static_cast<GFXHDRShader>(i)));
        WriteTerrainShaderFiles();
        RasterInstallModules();
    }
    void TearDown() override {
        scene.reset();
        if (modulesUp_) modules.TakeDown();
        RasterFixture::TearDown();
    }

    // The device at width x height, the settings given (the rest missing), the modules set up.
    void StartDevice(uint32_t width = 640, uint32_t height = 480) {
        SetUpFullScreen(width, height);
        modules.SetUp();
        modulesUp_ = true;
    }
    static void Set(const char* key, bool value) { local_saved_data_store->set_bool(key, value); }
    static void Set(const char* key, float value) { local_saved_data_store->set_float(key, value); }

    // One frame of the scene, from the first call after the preparation to its last.
    std::vector<std::string> Frame(float t = 0.5f, float dt = 0.1f) {
        GFXFrameInputs inputs;
        inputs.stepFraction = t;
        inputs.frameSeconds = dt;
        ForgetCalls();
        RasterBeginScene();
        GFXScenePasses(*scene, modules, switches).RenderFrame(inputs);
        RasterEndScene();
        return FrameListing(Device().CurrentFrame(), ShaderNames(Names()));
    }

    // The pass sequence alone, with the scene's flags as the test set them (a whole frame's culling
    // sets them from what is in view).
    std::vector<std::string> Passes(float t = 0.5f) {
        ForgetCalls();
        RasterBeginScene();
        scene->shadowProjector.shadowMap = modules.targets.ShadowMap();
        scene->shadowProjector.shadowDepth = modules.targets.ShadowDepth();
        {
            GFXTerrainFrame terrainFrame(*scene, modules.terrain, scene->shadowProjector.shadowMap);
            GFXORMFrame ormFrame(modules.orm, true);
            GFXScenePasses(*scene, modules, switches).DrawPasses(terrainFrame, ormFrame, t, 0.1f);
        }
        RasterEndScene();
        return FrameListing(Device().CurrentFrame(), ShaderNames(Names()));
    }

    FrameNames Names() {
        FrameNames names;
        names.Add(Device().ImplicitBackBuffer(), "backbuffer");
        names.Add(Device().ImplicitDepthStencil(), "mainDepth");
        if (const auto& depth = modules.targets.ShadowDepth()) names.Add(depth->surface, "ShadowDepth");
        std::vector<GTexture*> textures{modules.targets.ShadowMap(), modules.targets.BelowImage(),
                                        modules.targets.ReflectImage(), modules.water.NormalMap(),
                                        modules.miniMap.Target()};
        for (size_t i = 0; i < HDRTargetCount; ++i)
            textures.push_back(modules.hdr.Target(static_cast<GFXHDRTarget>(i)));
        for (GTexture* texture : textures)
            NameTexture(names, texture);
        return names;
    }

    // The manager keeps names in lower case; the listing shows them as the renderer spells them.
    static std::string SpelledName(const std::string& name) {
        std::vector<std::string> spelled{"ShadowMapColor", "WaterBelowColor", "WaterReflectColor",
                                         "WaterTileNormal", "MiniMapUnitTexture"};
        for (size_t i = 0; i < HDRTargetCount; ++i)
            spelled.push_back(GFXHDRTargetName(static_cast<GFXHDRTarget>(i)));
        for (const std::string& candidate : spelled) {
            std::string lower = candidate;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == name) return candidate;
        }
        return name;
    }

    static std::unique_ptr<GFXScene> QuietScene(const TestSceneGrids& grids) {
        std::unique_ptr<GFXScene> made = grids.MakeScene();
        made->minimapRedraw = 0;
        return made;
    }

    static void NameTexture(FrameNames& names, GTexture* texture) {
        if (!texture || !texture->base || !texture->base->DeviceTexture()) return;
        IDirect3DTexture9* device = texture->base->DeviceTexture();
        const std::string name = SpelledName(texture->name);
        names.Add(device, name);
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(device->GetSurfaceLevel(0, &surface))) {
            names.Add(surface, name);
            surface->Release();
        }
    }

    FrameNames ShaderNames(FrameNames names) {
        for (size_t i = 0; i < HDRShaderCount; ++i)
            if (GPixelShader* shader = modules.hdr.Shader(static_cast<GFXHDRShader>(i)))
                names.Add(shader->shader, GFXHDRShaderName(static_cast<GFXHDRShader>(i)));
        for (size_t i = 0; i < PixelShaderCount; ++i)
            if (GPixelShader* shader = Raster().builtIns.pixelShaders[i])
                names.Add(shader->shader, BuiltInPixelShaderNames[i]);
        return names;
    }

    GFXRenderModules modules;
    GFXFrameSwitches switches;
    TestSceneGrids grids{4, 4};
    // Its frames draw the minimap image only when a test asks for it.
    std::unique_ptr<GFXScene> scene = QuietScene(grids);

private:
    bool modulesUp_ = false;
};

} // namespace test

// The engine's globals and a stand-in device with the raster built-ins and the render modules (call
// recording off), and the meshes, textures and skeleton the object benchmarks' twins hold.
#pragma once

#include "core/engine_globals.h"
#include "d3d9/d3d9.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_device.h"
#include "raster/raster_modules.h"
#include "raster/raster_state.h"
#include "render/gfx_scene_passes.h"

#include <memory>
#include <string>
#include <vector>

class BenchRenderDevice {
public:
    // fullScreen: 1920 x 1080 full screen; otherwise the adapter's default window.
    explicit BenchRenderDevice(bool fullScreen) {
        D3D9ResetAdapter();
        if (fullScreen) D3D9Adapter().modes.push_back({1920, 1080, 60, D3DFMT_X8R8G8B8});
        LoadEngineGlobals();
        RasterConstruct();
        RasterInstallModules();
        if (fullScreen) {
            Raster().windowed = false;
            Raster().backBufferWidth = 1920;
            Raster().backBufferHeight = 1080;
        }
        RasterSetUp(reinterpret_cast<HWND>(uintptr_t{1}));
        Raster().device->SetCallRecording(false);
        modules.SetUp();
    }
    ~BenchRenderDevice() {
        modules.TakeDown();
        RasterTakeDown();
        RasterDestruct();
        UnloadEngineGlobals();
        D3D9ResetAdapter();
    }
    BenchRenderDevice(const BenchRenderDevice&) = delete;
    BenchRenderDevice& operator=(const BenchRenderDevice&) = delete;

    GFXRenderModules modules;
};

// meshCount meshes of 300 vertices and 100 triangles, each with a texture of its own; those from
// firstAnimated on are animated, with a one-frame animation of `bones` bones. The resources are not
// files: the managers load nothing for them.
struct BenchTwinResources {
    BenchTwinResources(uint32_t meshCount, uint32_t firstAnimated, uint32_t bones) {
        for (CResourceManager* manager : {static_cast<CResourceManager*>(&Raster().meshManager),
                                          static_cast<CResourceManager*>(&Raster().textureManager),
                                          static_cast<CResourceManager*>(&Raster().animationManager)})
            manager->SetDeferred(true);
        animation.frameCount = 1;
        animation.boneCount = bones;
        animation.boneKeys.assign(bones, AnimationKey{0, 0, 0, 1, 0, 0, 0});
        for (uint32_t m = 0; m < meshCount; ++m) {
            meshes.push_back(std::make_unique<GMesh>(100 + m, "mesh" + std::to_string(m)));
            meshes.back()->AllocateBuffers(300, 100, m >= firstAnimated);
            textures.push_back(std::make_unique<GTexture>(200 + m, "texture" + std::to_string(m)));
        }
    }

    GAnimation animation{300, "walk"};
    std::vector<std::unique_ptr<GMesh>> meshes;
    std::vector<std::unique_ptr<GTexture>> textures;
};

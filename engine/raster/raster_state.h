// RasterState: the raster back end's one global block, which every Raster operation works on.
//
// Design: the back end is a set of free functions over this block. The block is built when the
// library loads (RasterConstruct: the Direct3D object and the display modes), the device and all
// that depends on it at engine set-up (RasterSetUp, on the thread that becomes the render thread),
// and both are released at take-down. The caches mirror the device's state wherever their known flag
// is set, so redundant state changes never reach the device; a reset keeps the state caches and
// re-applies them, but forgets the bound objects. The managers are members by value and outlive
// the device; the modules built on the device (built-ins, fonts, particles) plug into the life
// cycle through RasterHooks().
#pragma once

#include "base/engine_global.h"
#include "d3d9/d3d9.h"
#include "raster/animation_manager.h"
#include "raster/mesh_manager.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_particle_batch.h"
#include "raster/texture_manager.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

struct GSurface;
class GFont;

constexpr size_t RasterStageCount = 8;
constexpr size_t RasterStreamCount = 8;
constexpr size_t RasterRenderStateCount = 210;
constexpr size_t RasterStageStateCount = 33;
constexpr size_t RasterSamplerStateCount = 15;
constexpr uint32_t RasterUnknownFrequency = 0xFFFFFFFFu;

struct RasterState {
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::array<IDirect3DBaseTexture9*, RasterStageCount> stageTextures{};
    std::array<IDirect3DVertexBuffer9*, RasterStreamCount> streamBuffers{};
    std::array<uint32_t, RasterStreamCount> streamFrequencies{};
    IDirect3DIndexBuffer9* currentIndexBuffer = nullptr;
    IDirect3DQuery9* eventQuery = nullptr;
    IDirect3DVertexShader9* currentVertexShader = nullptr;
    IDirect3DVertexDeclaration9* currentVertexDeclaration = nullptr;
    IDirect3DPixelShader9* currentPixelShader = nullptr;
    std::array<uint32_t, RasterRenderStateCount> renderStates{};
    std::array<bool, RasterRenderStateCount> renderStateKnown{};
    std::array<std::array<uint32_t, RasterStageStateCount>, RasterStageCount> stageStates{};
    std::array<std::array<bool, RasterStageStateCount>, RasterStageCount> stageStateKnown{};
    // Indexed by sampler * 15 + type.
    std::array<uint32_t, RasterStageCount * RasterSamplerStateCount> samplerStates{};
    std::array<bool, RasterStageCount * RasterSamplerStateCount> samplerStateKnown{};
    D3DPRESENT_PARAMETERS presentParameters{};
    void (*onResolutionChanged)() = nullptr;
    bool cursorShown = true;
    D3DCAPS9 deviceCaps{};
    HWND window = nullptr;
    // In full screen the requested size before set-up (width 0: the largest mode).
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    bool windowed = true;
    uint32_t sceneDepth = 0;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    CMeshManager meshManager;
    CTextureManager textureManager;
    CAnimationManager animationManager;
    // Fonts built so far; owned, deleted through the font module's hook.
    std::vector<GFont*> fontCache;
    RasterParticleBatch particleBatch;
    RasterBuiltIns builtIns;
    // Full-screen modes of adapter 0 wider than 800, key = height * 65536 + width.
    std::map<uint32_t, D3DDISPLAYMODE> displayModes;
    // 0x20 or 0x30: selects the ".20" or ".30" shader files.
    uint32_t shaderModel = 0;
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    // Every live surface wrapper; not owning.
    std::set<GSurface*> surfaces;
    // Wrappers whose last holder let go on another thread; the render thread releases them at its
    // next frame, reset or take-down (a release there would otherwise end the process).
    std::mutex pendingSurfaceLock;
    std::vector<GSurface*> pendingSurfaceReleases;
    // Set by take-down (under pendingSurfaceLock): no frame will drain the queue any more.
    bool surfacesTakenDown = false;
    // Wrappers made since the raster state was built; a warm frame adds none.
    uint64_t surfaceWrappersMade = 0;

    RasterState();
};

// The raster state; built by RasterConstruct, destroyed by RasterDestruct.
extern EngineGlobal<RasterState> raster;

inline RasterState& Raster() {
    return raster.get();
}

// Builds the raster state when the library loads: the Direct3D object and the display modes.
// Without Direct3D 9 it shows "Couldn't Load DX9" and ends the process.
void RasterConstruct();
// Frees the raster state's containers and managers when the library unloads.
void RasterDestruct();

// The display mode with the largest area, the smaller height winning ties; all zero without modes.
D3DDISPLAYMODE RasterLargestDisplayMode();

// Shows a message box and ends the process with exit code 0 (set-up failures).
[[noreturn]] void RasterFatalMessage(const char* text, const char* caption);

// Construction and destruction of the raster state, and the display modes.
#include "raster/raster_state.h"

#include "base/process_exit.h"
#include "raster/raster_platform.h"
#include "raster/render_thread.h"

constinit EngineGlobal<RasterState> raster;

namespace {
constexpr UINT NarrowestListedWidth = 800;

void CollectDisplayModes(RasterState& state) {
    state.displayModes.clear();
    const UINT count = state.direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(state.direct3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode))) continue;
        if (mode.Width <= NarrowestListedWidth) continue;
        const uint32_t key = mode.Height * 65536u + mode.Width;
        // The highest refresh rate per size wins; among equal rates the first one stays.
        auto found = state.displayModes.find(key);
        if (found == state.displayModes.end() || found->second.RefreshRate < mode.RefreshRate)
            state.displayModes[key] = mode;
    }
}
} // namespace

RasterState::RasterState() {
    streamFrequencies.fill(RasterUnknownFrequency);
}

void RasterFatalMessage(const char* text, const char* caption) {
    RasterWindow().messageBox(raster.exists() ? Raster().window : nullptr, text, caption);
    EndProcess(0);
}

void RasterConstruct() {
    raster.create();
    RasterState& state = Raster();
    state.direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!state.direct3d) RasterFatalMessage("Couldn't Load DX9", "Error\r\n");
    CollectDisplayModes(state);
}

void RasterDestruct() {
    if (!raster.exists()) return;
    RasterState& state = Raster();
    // After a take-down both are gone; a library unloaded without one must not leak them.
    if (state.device) state.device->Release();
    if (state.direct3d) state.direct3d->Release();
    raster.destroy();
    RasterClearRenderThread();
}

D3DDISPLAYMODE RasterLargestDisplayMode() {
    D3DDISPLAYMODE largest{};
    uint64_t largestArea = 0;
    for (const auto& [key, mode] : Raster().displayModes) {
        const uint64_t area = uint64_t{mode.Width} * mode.Height;
        if (area > largestArea) {
            largest = mode;
            largestArea = area;
        }
    }
    return largest;
}

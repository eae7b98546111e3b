// Lost devices: the per-frame test, the reset and what is released and rebuilt around it.
#include "raster/raster_device.h"

#include "base/engine_log.h"
#include "raster/g_surface.h"
#include "raster/raster_bindings.h"
#include "raster/raster_device_access.h"
#include "raster/raster_hooks.h"
#include "raster/raster_state_cache.h"

// Turns the device's cooperative level into a yes or no for the caller: false without a device or
// while it stays lost, true otherwise. A device that reports it can be reset is passed through
// RasterReset on the way.
bool CheckForRestore() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    // Comes before the null test, so queued wrappers are drained even on a call that then returns
    // false for want of a device.
    RasterReleasePendingSurfaces();
    if (!device) return false;
    RasterState& r = Raster();
    const HRESULT level = device->TestCooperativeLevel();
    if (level == D3D_OK) return true;
    // Reset cannot succeed at this level; a later call moves on once the level becomes
    // D3DERR_DEVICENOTRESET.
    if (level == D3DERR_DEVICELOST) return false;
    if (level == D3DERR_DEVICENOTRESET) {
        // Reset reads its size from presentParameters, so the current size is copied in first. The
        // buffer counts are those of set-up: 1 windowed, 2 in full screen.
        r.presentParameters.BackBufferWidth = r.backBufferWidth;
        r.presentParameters.BackBufferHeight = r.backBufferHeight;
        r.presentParameters.BackBufferCount = r.windowed ? 1 : 2;
        RasterReset();
        return true;
    }
    if (level == D3DERR_DRIVERINTERNALERROR)
        engine_log << "CheckForRestore had D3DERR_DRIVERINTERNALERROR" << std::endl;
    else
        engine_log << "CheckForRestore had unknown" << std::endl;
    return true;
}

void RasterReset() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    RasterState& r = Raster();
    // Direct3D 9 refuses a reset while default-pool resources are alive, and a binding holds a
    // reference of its own, so the unbinding precedes the releases below.
    for (DWORD stage = 0; stage < RasterStageCount; ++stage) {
        device->SetTexture(stage, nullptr);
        r.stageTextures[stage] = nullptr;
    }
    if (FAILED(device->SetIndices(nullptr)))
        engine_log << "Raster Error SetIndices(NULL) Failed" << std::endl;
    r.currentIndexBuffer = nullptr;
    RasterBindStreamSourceAndFreq(0, nullptr, 0, 1);
    RasterBindStreamSourceAndFreq(1, nullptr, 0, 1);
    // The next bind of any of these reaches the device, even of the object bound before.
    r.currentPixelShader = nullptr;
    r.currentVertexShader = nullptr;
    r.currentVertexDeclaration = nullptr;

    RasterReleasePendingSurfaces();
    RasterReleaseSurfaces();
    r.textureManager.ReleaseDefaultPoolTextures();
    if (r.eventQuery) r.eventQuery->Release();
    // Cleared at once, so that a failed reset, which returns before the new query is made, leaves
    // no dangling pointer.
    r.eventQuery = nullptr;

    if (const HRESULT result = device->Reset(&r.presentParameters); FAILED(result)) {
        engine_log << "Reseting device failed " << static_cast<int32_t>(result) << std::endl;
        return;
    }
    device->CreateQuery(D3DQUERYTYPE_EVENT, &r.eventQuery);
    RasterCallHook(r.onResolutionChanged);
    RasterRebuildSurfaces();
    // The reset put the device back to its defaults while the cache still calls the old values
    // known. Without this, RasterSetRenderState would skip calls the device needs.
    RasterReapplyKnownStates();
}

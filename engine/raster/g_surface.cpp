// Surface wrappers: registration, release off the render thread, rebuild around a reset, targets.
#include "raster/g_surface.h"

#include "base/engine_log.h"
#include "raster/raster_device_access.h"

namespace {

// Leaves the set before the delete, so the loops in RasterReleaseSurfaces and
// RasterRebuildSurfaces never meet a dead wrapper. After a reset the surface may already be null,
// and then there is no reference to drop.
void DestroyOnRenderThread(GSurface* wrapper) {
    wrapper->owner->surfaces.erase(wrapper);
    if (wrapper->surface) wrapper->surface->Release();
    delete wrapper;
}

// The last holder may be the step worker or a loader; releasing there would throw bad_thread out of
// a destructor and end the process, so the release waits for the render thread instead. After
// take-down no frame comes to do that: with the device gone nothing can race the release, so it
// happens at once on any thread.
void DeleteSurface(GSurface* wrapper) {
    if (RasterOnRenderThread()) {
        DestroyOnRenderThread(wrapper);
        return;
    }
    RasterState& owner = *wrapper->owner;
    // The flag and the queue share this lock: a wrapper is either queued before take-down raises
    // the flag, and so drained by it, or sees the flag and is released here. Nothing can enter the
    // queue after the last drain.
    std::lock_guard<std::mutex> guard(owner.pendingSurfaceLock);
    if (owner.surfacesTakenDown) {
        // The surface set has no lock, so it is left alone here; take-down clears it without
        // following its pointers.
        if (wrapper->surface) wrapper->surface->Release();
        delete wrapper;
        return;
    }
    owner.pendingSurfaceReleases.push_back(wrapper);
}

void LogFailure(HRESULT result, const char* line) {
    if (FAILED(result)) engine_log << line << std::endl;
}

} // namespace

void RasterTakeDownSurfaces() {
    RasterState& r = Raster();
    {
        // The inner block gives the lock back before the drain, which takes the same non-recursive
        // mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(r.pendingSurfaceLock);
        r.surfacesTakenDown = true;
    }
    RasterReleaseQueuedSurfaces(r);
    // The set owns nothing, so wrappers that still have holders live on; a later erase on the
    // render thread finds no entry and does no harm.
    r.surfaces.clear();
}

std::shared_ptr<GSurface> RasterWrapSurface(IDirect3DSurface9* surface) {
    RasterCheckRenderThread();
    RasterState& r = Raster();
    // remadeAfterReset keeps its default of false. For a null surface the description stays all
    // zero.
    auto* wrapper = new GSurface{&r, surface, {}};
    if (surface) surface->GetDesc(&wrapper->description);
    r.surfaces.insert(wrapper);
    ++r.surfaceWrappersMade;
    // Should the control block fail to allocate, the deleter runs and nothing leaks.
    return std::shared_ptr<GSurface>(wrapper, &DeleteSurface);
}

void RasterReleasePendingSurfaces() {
    RasterCheckRenderThread();
    RasterState& r = Raster();
    RasterReleaseQueuedSurfaces(r);
}

void RasterReleaseQueuedSurfaces(RasterState& r) {
    std::vector<GSurface*> pending;
    {
        std::lock_guard<std::mutex> guard(r.pendingSurfaceLock);
        // Only the swap runs under the lock, so other threads never wait for device releases. A
        // wrapper queued after it stays for the next call.
        pending.swap(r.pendingSurfaceReleases);
    }
    for (GSurface* wrapper : pending)
        DestroyOnRenderThread(wrapper);
}

// Wrappers stay registered and keep their holders; only the device reference goes. Setting the
// pointer to null stops the deleter from releasing it a second time, also for wrappers still
// waiting in the queue.
void RasterReleaseSurfaces() {
    RasterCheckRenderThread();
    for (GSurface* wrapper : Raster().surfaces) {
        if (wrapper->surface) wrapper->surface->Release();
        wrapper->surface = nullptr;
    }
}

void RasterRebuildSurfaces() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    for (GSurface* wrapper : Raster().surfaces) {
        if (!wrapper->remadeAfterReset) continue;
        const D3DSURFACE_DESC& desc = wrapper->description;
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(device->CreateDepthStencilSurface(desc.Width, desc.Height, desc.Format,
                                                     desc.MultiSampleType, desc.MultiSampleQuality, TRUE,
                                                     &surface, nullptr))) {
            engine_log << "Raster Error CreateDepthStencilSurface Failed for rebuild" << std::endl;
            surface = nullptr;
        }
        // Overwrites the pointer without a release, so RasterReleaseSurfaces must have run first.
        // After a failed creation the wrapper stays registered with a null surface.
        wrapper->surface = surface;
    }
}

void RasterSetRenderTarget0(std::shared_ptr<GSurface> surface) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    // An empty pointer and a wrapper emptied by a reset both pass null, which Direct3D refuses for
    // target 0, so that case ends in the log.
    LogFailure(device->SetRenderTarget(0, surface ? surface->surface : nullptr),
               "Raster Error SetRenderTarget Failed");
}

void RasterSetDepthStencilSurface(std::shared_ptr<GSurface> surface) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    // Null is valid here, unlike for target 0: it unbinds the depth-stencil surface.
    LogFailure(device->SetDepthStencilSurface(surface ? surface->surface : nullptr),
               "Raster Error SetDepthStencilSurface Failed");
}

std::shared_ptr<GSurface> RasterGetDepthStencilSurface() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    IDirect3DSurface9* surface = nullptr;
    // Direct3D also reports failure when no depth-stencil surface is bound, so that case is logged
    // and gives an empty pointer too.
    if (!device || FAILED(device->GetDepthStencilSurface(&surface))) {
        engine_log << "Raster Error GetDepthStencilSurface Failed" << std::endl;
        return {};
    }
    return RasterWrapSurface(surface);
}

void RasterRefreshBackBuffer(std::shared_ptr<GSurface>& held) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    IDirect3DSurface9* surface = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        engine_log << "Raster Error GetBackBuffer Failed" << std::endl;
        held.reset();
        return;
    }
    // The same surface as last time: the wrapper already holds a reference of its own.
    if (held && held->surface == surface) {
        // GetBackBuffer added a reference for this call; kept, it would pile up with each refresh
        // and block a device reset.
        surface->Release();
        return;
    }
    held = RasterWrapSurface(surface);
}

std::shared_ptr<GSurface> RasterGetBackBuffer() {
    std::shared_ptr<GSurface> back;
    RasterRefreshBackBuffer(back);
    return back;
}

std::shared_ptr<GSurface> RasterCreateDepthStencilSurface(UINT width, UINT height) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    IDirect3DSurface9* surface = nullptr;
    if (!device || FAILED(device->CreateDepthStencilSurface(width, height, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0,
                                                            TRUE, &surface, nullptr))) {
        engine_log << "Raster Error CreateDepthStencilSurface Failed" << std::endl;
        return {};
    }
    std::shared_ptr<GSurface> wrapper = RasterWrapSurface(surface);
    // RasterRebuildSurfaces remakes only marked wrappers, using the description that
    // RasterWrapSurface has just read from the surface.
    wrapper->remadeAfterReset = true;
    return wrapper;
}

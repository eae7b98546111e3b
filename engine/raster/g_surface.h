// GSurface: a device surface held by shared pointer, and the surface operations of the raster back end.
#pragma once

#include "d3d9/d3d9_types.h"

#include <memory>

class IDirect3DSurface9;
struct RasterState;

// Lives from RasterWrapSurface until its last shared pointer goes; it is in its owner's surface set
// the whole time. A reset releases every device surface: depth-stencil surfaces made here are
// remade after it, any other wrapper (a texture level, the back buffer) stays null for good, and its
// holder wraps the new surface instead.
struct GSurface {
    RasterState* owner;
    IDirect3DSurface9* surface;
    // As the surface was when wrapped.
    D3DSURFACE_DESC description;
    bool remadeAfterReset = false;
};

// Takes over the caller's reference to the surface and registers the wrapper.
std::shared_ptr<GSurface> RasterWrapSurface(IDirect3DSurface9* surface);
// Releases every registered wrapper's device surface (before a reset) ...
void RasterReleaseSurfaces();
// ... and recreates the depth-stencil surfaces made here at their recorded size and format (after it).
void RasterRebuildSurfaces();
// Releases the wrappers whose last holder let go on another thread; render thread only.
void RasterReleasePendingSurfaces();
// The queue's release itself, without the thread check.
void RasterReleaseQueuedSurfaces(RasterState& r);
// At take-down: drains the queue and makes later releases on any thread immediate, since no frame
// will come to release them.
void RasterTakeDownSurfaces();

// Render target 0 and the depth-stencil surface; the reference is dropped afterwards.
void RasterSetRenderTarget0(std::shared_ptr<GSurface> surface);
void RasterSetDepthStencilSurface(std::shared_ptr<GSurface> surface);
// Wrappers of the device's depth-stencil surface and of the swap chain's back buffer (whatever
// render target is set); empty on failure.
std::shared_ptr<GSurface> RasterGetDepthStencilSurface();
std::shared_ptr<GSurface> RasterGetBackBuffer();
// Asks the swap chain for its back buffer on every call: held stays when it still wraps that
// surface, else it becomes a new wrapper (empty on failure).
void RasterRefreshBackBuffer(std::shared_ptr<GSurface>& held);
// A D16 depth-stencil surface without multisampling, rebuilt after every reset; empty on failure.
std::shared_ptr<GSurface> RasterCreateDepthStencilSurface(UINT width, UINT height);

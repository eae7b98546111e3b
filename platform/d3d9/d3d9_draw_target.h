// The one seam behind which drawing can really happen: a software rasteriser or a window.
#pragma once

#include "d3d9/d3d9_calls.h"
#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_pixel_rows.h"

class IDirect3DSurface9;

// The stand-in device records every draw and hands it here with the state it was made in; without
// a target it draws nothing (headless). A target may write the bound render target's pixels.
class D3D9_API D3D9DrawTarget {
public:
    virtual ~D3D9DrawTarget() = default;
    // The UP draws pass their vertex and index memory; other draws pass null for both. False: the
    // target has no software shader for the draw's shaders and drew nothing (the frame record counts it).
    virtual bool Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                      const void* userIndices) = 0;
    // Whether the target writes the remembered clears of the surfaces a draw writes itself; otherwise
    // they are written before Draw is called (D3D9WriteBoundFills).
    virtual bool WritesPendingFills() const { return false; }
    // A clear of a whole surface while draws may be held: true when the target has it written in order
    // with its held draws (after them, before later ones) or has nothing held that uses the surface (it is
    // then filled as usual); false: the device draws the held draws first and fills the surface itself.
    virtual bool FillsInOrder(IDirect3DSurface9& /*surface*/, const d3d9pixels::PixelFill& /*fill*/) {
        return false;
    }
    // Called after the device cleared its bound targets or filled a surface, for targets that keep the
    // frame (the pixels are written already).
    virtual void Cleared(const D3D9DeviceState& /*state*/, DWORD /*rectCount*/, const D3DRECT* /*rects*/,
                         DWORD /*flags*/, D3DCOLOR /*colour*/, float /*z*/, DWORD /*stencil*/) {}
    virtual void Filled(IDirect3DSurface9* /*surface*/, const RECT* /*rect*/, D3DCOLOR /*colour*/) {}
    // Called by Present after the front buffer has been updated.
    virtual void Presented(const IDirect3DSurface9& frontBuffer) = 0;
    // A target may hold draws back to draw them together; this writes them all now. The device calls it
    // before anything outside a draw reads or changes surfaces (clears, fills, copies, locks, present).
    virtual void Flush() {}
};

// Writes the remembered clears of the render targets and depth surface the state binds.
D3D9_API void D3D9WriteBoundFills(const D3D9DeviceState& state);

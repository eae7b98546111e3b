// The stand-in device's surface copies and fills, and the hardware cursor.
#include "d3d9/d3d9.h"

#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_pixel_rows.h"
#include "d3d9/d3d9_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Copies and fills surface pixels on the CPU and keeps the cursor's state. The copy and fill
// methods report to Enter, check pool, usage, format and bounds, and only then touch memory, so a
// refused call changes no pixels. Whole-surface reads go through SameShape and CopyWhole, while
// partial copies and fills check their rectangle with Inside and address pixels with PixelAt. The
// two read-backs also need a device that is not lost. ColorFill tells the draw target, if there is
// one, after writing the pixels.
bool SameShape(const D3DSURFACE_DESC& a, const D3DSURFACE_DESC& b) {
    return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format;
}

// Copies row by row because the two pitches may differ. Callers must have checked SameShape first:
// the row count comes from the source alone, and the destination must have as many.
void CopyWhole(const IDirect3DSurface9& source, IDirect3DSurface9& destination) {
    const UINT rows = d3d9pixels::RowCount(source.Desc().Format, source.Desc().Height);
    // The smaller pitch is used so that neither surface is read or written past the end of a row.
    // With pitches of 256 and 260, 256 bytes are copied per row.
    const UINT rowBytes = std::min(source.Pitch(), destination.Pitch());
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(destination.Bits() + size_t{row} * destination.Pitch(),
                    source.Bits() + size_t{row} * source.Pitch(), rowBytes);
}

// A rectangle inside a width x height surface (empty rectangles are not).
bool Inside(const RECT& r, UINT width, UINT height) {
    // Signs are tested before the casts, since a negative edge cast to UINT would become huge.
    // Right and bottom are exclusive, so a right equal to width is still inside.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

} // namespace

HRESULT IDirect3DDevice9::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                        IDirect3DSurface9* destination, const POINT* destinationPoint) {
    if (const HRESULT injected = Enter(D3D9Call::UpdateSurface, {}, destination); FAILED(injected))
        return injected;
    // Copies go one way only, from system memory to the default pool, and between identical
    // formats, as no conversion is done. Block-compressed formats are refused because the copy
    // below works in single pixels.
    if (!source || !destination || source->Desc().Pool != D3DPOOL_SYSTEMMEM ||
        destination->Desc().Pool != D3DPOOL_DEFAULT || source->Desc().Format != destination->Desc().Format ||
        d3d9pixels::IsBlockCompressed(source->Desc().Format))
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& from = source->Desc();
    const D3DSURFACE_DESC& to = destination->Desc();
    const RECT rect =
        sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(from.Width), static_cast<LONG>(from.Height)};
    const POINT at = destinationPoint ? *destinationPoint : POINT{0, 0};
    if (!Inside(rect, from.Width, from.Height)) return D3DERR_INVALIDCALL;
    // Both sizes fit the source, so only the point can take the far edges out of range.
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The sum is made in 64 bits because a point near the LONG maximum plus a width would
    // overflow. On a 256 wide destination, a 64 wide copy at x 192 ends exactly at 256 and passes;
    // at x 193 it is refused.
    if (at.x < 0 || at.y < 0 || int64_t{at.x} + width > int64_t{to.Width} ||
        int64_t{at.y} + height > int64_t{to.Height})
        return D3DERR_INVALIDCALL;
    // Only the rectangle's own bytes are copied per row, so destination pixels to either side keep
    // their values. A 64 pixel row at 4 bytes per pixel is 256 bytes, whatever the pitches are.
    const size_t rowBytes = size_t(width) * d3d9pixels::BytesPerPixel(from.Format);
    for (LONG row = 0; row < height; ++row)
        std::memcpy(destination->PixelAt(static_cast<UINT>(at.x), static_cast<UINT>(at.y + row)),
                    source->PixelAt(static_cast<UINT>(rect.left), static_cast<UINT>(rect.top + row)),
                    rowBytes);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                              IDirect3DSurface9* destination) {
    if (const HRESULT injected = Enter(D3D9Call::GetRenderTargetData, {}, renderTarget); FAILED(injected))
        return injected;
    if (!renderTarget || !destination || !(renderTarget->Desc().Usage & D3DUSAGE_RENDERTARGET) ||
        destination->Desc().Pool != D3DPOOL_SYSTEMMEM ||
        !SameShape(renderTarget->Desc(), destination->Desc()))
        return D3DERR_INVALIDCALL;
    // The lost check follows the argument checks, so wrong arguments give D3DERR_INVALIDCALL even
    // on a lost device. The destination is not written while the device is lost.
    if (cooperativeLevel_ != D3D_OK) return D3DERR_DEVICELOST;
    CopyWhole(*renderTarget, *destination);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) {
    if (const HRESULT injected = Enter(D3D9Call::GetFrontBufferData, {swapChain}, destination);
        FAILED(injected))
        return injected;
    // The destination must match the front buffer in size and format exactly, since CopyWhole
    // neither scales nor converts.
    if (swapChain != 0 || !destination || destination->Desc().Pool != D3DPOOL_SYSTEMMEM ||
        !SameShape(frontBuffer_->Desc(), destination->Desc()))
        return D3DERR_INVALIDCALL;
    if (cooperativeLevel_ != D3D_OK) return D3DERR_DEVICELOST;
    CopyWhole(*frontBuffer_, *destination);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    if (const HRESULT injected = Enter(D3D9Call::ColorFill, {color}, surface); FAILED(injected))
        return injected;
    if (!surface) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& desc = surface->Desc();
    // Render targets and default-pool plain surfaces can be filled; textures that are not targets cannot.
    const bool fillable = desc.Pool == D3DPOOL_DEFAULT && d3d9pixels::IsColorFormat(desc.Format) &&
                          ((desc.Usage & D3DUSAGE_RENDERTARGET) || !surface->Container());
    // A null rectangle means the whole surface. Inside also refuses an empty one, so FillRect is
    // reached only with at least one pixel to write.
    const RECT area =
        rect ? *rect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (!fillable || !Inside(area, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
    d3d9pixels::FillRect(surface->PixelAt(static_cast<UINT>(area.left), static_cast<UINT>(area.top)),
                         surface->Pitch(), static_cast<UINT>(area.right - area.left),
                         static_cast<UINT>(area.bottom - area.top),
                         d3d9pixels::ColorFillOf(desc.Format, color));
    // The target gets the caller's original rect, so null still means the whole surface there. The
    // call comes last because Filled expects the pixels to be written already.
    if (drawTarget_) drawTarget_->Filled(surface, rect, color);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface9* image) {
    if (const HRESULT injected = Enter(D3D9Call::SetCursorProperties, {hotSpotX, hotSpotY}, image);
        FAILED(injected))
        return injected;
    // The hot spot must be a pixel of the image: for a 32 x 32 cursor, 31 is the largest
    // coordinate accepted.
    if (!image || image->Desc().Format != D3DFMT_A8R8G8B8 || hotSpotX >= image->Desc().Width ||
        hotSpotY >= image->Desc().Height)
        return D3DERR_INVALIDCALL;
    // Only the hot spot is stored. The image is checked but no reference to it is kept here, so
    // its lifetime stays with the caller.
    cursorHotSpot_ = {static_cast<LONG>(hotSpotX), static_cast<LONG>(hotSpotY)};
    return D3D_OK;
}

BOOL IDirect3DDevice9::ShowCursor(BOOL show) {
    // The return value is the previous visibility and has no room for an error, so a failure from
    // Enter is ignored and the change still happens.
    Enter(D3D9Call::ShowCursor, {static_cast<uint32_t>(show)});
    const BOOL previous = cursorVisible_;
    // Any nonzero value is stored as TRUE, so the value returned by the next call is exactly TRUE
    // or FALSE.
    cursorVisible_ = show ? TRUE : FALSE;
    return previous;
}

void IDirect3DDevice9::SetCursorPosition(int x, int y, DWORD flags) {
    Enter(D3D9Call::SetCursorPosition, {static_cast<uint32_t>(x), static_cast<uint32_t>(y), flags});
    cursorPosition_ = {x, y};
}

UINT IDirect3DDevice9::GetAvailableTextureMem() {
    Enter(D3D9Call::GetAvailableTextureMem);
    // The figure comes straight from the adapter's configuration; nothing is measured or
    // subtracted here.
    return D3D9Adapter().availableTextureMemory;
}

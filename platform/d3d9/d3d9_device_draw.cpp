// The stand-in device's clears and draws: clears write real pixels (a whole surface's when they are first
// needed), draws are recorded and handed on.
#include "d3d9/d3d9_device.h"

#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_pixel_rows.h"
#include "d3d9/d3d9_pixels.h"

#include <algorithm>
#include <bit>

namespace {

// The part of a surface a clear reaches: the viewport, within the scissor when it is on.
RECT ClearArea(const D3D9DeviceState& state, const IDirect3DSurface9& surface) {
    // Edges are half-open, with right and bottom one past the last pixel: a viewport at 100,50 of
    // 640x480 gives 100,50 to 740,530.
    RECT area{static_cast<LONG>(state.viewport.X), static_cast<LONG>(state.viewport.Y),
              static_cast<LONG>(state.viewport.X + state.viewport.Width),
              static_cast<LONG>(state.viewport.Y + state.viewport.Height)};
    // The scissor can only narrow the area: 200 to 400 within a viewport of 100 to 740 leaves 200
    // to 400. When the two do not meet, the result has left beyond right, and it is returned like
    // that because FillArea treats it as empty.
    if (state.renderStates[D3DRS_SCISSORTESTENABLE]) {
        area.left = std::max(area.left, state.scissor.left);
        area.top = std::max(area.top, state.scissor.top);
        area.right = std::min(area.right, state.scissor.right);
        area.bottom = std::min(area.bottom, state.scissor.bottom);
    }
    // The viewport is shared by surfaces of different sizes, so the last step fits the area to
    // this one. Without it the fill would address pixels outside the surface.
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, static_cast<LONG>(surface.Desc().Width));
    area.bottom = std::min<LONG>(area.bottom, static_cast<LONG>(surface.Desc().Height));
    return area;
}

// Expects an area already clipped to the surface; it tests only for emptiness, not for bounds.
void FillArea(IDirect3DSurface9& surface, const RECT& area, const d3d9pixels::PixelFill& fill) {
    // Rectangles off the surface were clipped to nothing; inverted ones are nothing.
    if (area.left >= area.right || area.top >= area.bottom) return;
    // The sizes are differences of half-open edges, so 10 to 14 is four pixels. The emptiness test
    // has to come first, as a negative difference would turn into a huge unsigned count.
    d3d9pixels::FillRect(surface.PixelAt(static_cast<UINT>(area.left), static_cast<UINT>(area.top)),
                         surface.Pitch(), static_cast<UINT>(area.right - area.left),
                         static_cast<UINT>(area.bottom - area.top), fill);
}

} // namespace

HRESULT IDirect3DDevice9::Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil) {
    // The depth is recorded as its bit pattern because call arguments are kept as 32-bit integers.
    // An injected failure returns before the checks and before any pixel changes.
    if (const HRESULT injected = Enter(D3D9Call::Clear, {flags, color, std::bit_cast<uint32_t>(z), stencil});
        FAILED(injected))
        return injected;
    if ((rectCount != 0 && !rects) || flags == 0) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* depth = state_.depthStencil;
    // This also guards the uses of depth below: past this line it is non-null whenever a depth or
    // stencil flag is set.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !d3d9pixels::HasStencil(depth->Desc().Format))
        return D3DERR_INVALIDCALL;
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    // Without the depth flag z is not checked.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    // A lost device accepts the call and does nothing.
    if (cooperativeLevel_ != D3D_OK) return D3D_OK;

    // Each surface's fill is packed once in its own format, then written a row at a time. A whole clear
    // may be left to the draw target, in order with the draws it holds; anything else draws them first.
    auto clearRects = [&](IDirect3DSurface9& surface, const d3d9pixels::PixelFill& fill) {
        // Worked out per surface: a 640x480 viewport covers a 640x480 target whole, but only a
        // corner of a 1024x1024 one. Passing any rectangle rules out the whole-surface path, even
        // if it covers everything.
        const RECT area = ClearArea(state_, surface);
        const bool whole = rectCount == 0 && area.left == 0 && area.top == 0 &&
                           area.right == static_cast<LONG>(surface.Desc().Width) &&
                           area.bottom == static_cast<LONG>(surface.Desc().Height);
        // When the target takes the fill on, its held draws stay held and no pixels are touched
        // here.
        if (whole && drawTarget_ && drawTarget_->FillsInOrder(surface, fill)) return;
        // Held draws were issued before this clear, so writing them later would put them on top of
        // the cleared pixels.
        FlushDraws();
        if (rectCount == 0) {
            if (whole)
                surface.FillWhole(fill);
            else
                FillArea(surface, area, fill);
            return;
        }
        // Each rectangle is cut to the clear area: 600,400 to 700,500 within 640x480 becomes
        // 600,400 to 640,480. One that lies outside comes out inverted and is skipped by FillArea.
        for (DWORD i = 0; i < rectCount; ++i) {
            const RECT part{std::max(area.left, rects[i].x1), std::max(area.top, rects[i].y1),
                            std::min(area.right, rects[i].x2), std::min(area.bottom, rects[i].y2)};
            FillArea(surface, part, fill);
        }
    };
    // Every bound colour target is cleared, not just the first, and the colour is packed anew for
    // each because their formats may differ. Empty slots are passed over.
    if (flags & D3DCLEAR_TARGET)
        for (IDirect3DSurface9* target : state_.renderTargets)
            if (target && d3d9pixels::IsColorFormat(target->Desc().Format))
                clearRects(*target, d3d9pixels::ColorFillOf(target->Desc().Format, color));
    // Depth and stencil share one surface and so go through a single fill; the flags go along to
    // tell which of the two was asked for.
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        clearRects(*depth, d3d9pixels::DepthStencilFillOf(depth->Desc().Format, flags, z, stencil));
    // The target receives the caller's original arguments, not the clipped areas, and only after
    // the fills. A lost device never gets this far.
    if (drawTarget_) drawTarget_->Cleared(state_, rectCount, rects, flags, color, z, stencil);
    return D3D_OK;
}

// Takes a snapshot of the bindings, so that later Set calls do not change what this draw is
// recorded with. The callers have already validated the arguments and checked for a lost device.
void IDirect3DDevice9::RecordDraw(D3D9Call call, D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                  UINT vertexCount, UINT startIndex, UINT primitiveCount, UINT userStride,
                                  const void* userVertices, const void* userIndices, D3DFORMAT userIndexFormat) {
    D3D9DrawCall draw{};
    draw.call = call;
    draw.type = type;
    draw.baseVertex = baseVertex;
    draw.minIndex = minIndex;
    draw.vertexCount = vertexCount;
    draw.startIndex = startIndex;
    draw.primitiveCount = primitiveCount;
    draw.userStride = userStride;
    // The record's array sets the length, so the device state must have at least as many texture
    // slots as the record.
    std::copy_n(state_.textures.begin(), draw.textures.size(), draw.textures.begin());
    for (size_t i = 0; i < draw.streams.size(); ++i) {
        draw.streams[i] = state_.streams[i].buffer;
        draw.frequencies[i] = state_.streams[i].frequency;
    }
    draw.indices = state_.indices;
    draw.declaration = state_.declaration;
    draw.vertexShader = state_.vertexShader;
    draw.pixelShader = state_.pixelShader;
    draw.renderTarget = state_.renderTargets[0];
    draw.userIndexFormat = userIndexFormat;
    // The number of uploads so far places the draw among them: a value of 5 means that the frame's
    // first five uploads came before it.
    draw.constantUploads = static_cast<uint32_t>(currentFrame_.ConstantUploads().size());
    if (drawTarget_) {
        // Remembered clears are written here, on the device's thread, unless the target writes them.
        if (!drawTarget_->WritesPendingFills()) D3D9WriteBoundFills(state_);
        // The target gets the full state as well, since the record holds only part of it, such as
        // the first render target alone.
        draw.noShader = !drawTarget_->Draw(draw, state_, userVertices, userIndices);
    }
    // Added last because the target's answer decides noShader, which must be set before the record
    // is stored.
    currentFrame_.AddDraw(draw);
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (const HRESULT injected = Enter(D3D9Call::DrawPrimitive, {type, startVertex, primitiveCount});
        FAILED(injected))
        return injected;
    if (primitiveCount == 0) return D3DERR_INVALIDCALL;
    if (cooperativeLevel_ != D3D_OK) return D3D_OK;
    // The start vertex travels in the baseVertex field: a draw from vertex 300 is recorded with
    // baseVertex 300 and no index or vertex counts.
    RecordDraw(D3D9Call::DrawPrimitive, type, static_cast<INT>(startVertex), 0, 0, 0, primitiveCount, 0,
               nullptr, nullptr);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                               UINT vertexCount, UINT startIndex, UINT primitiveCount) {
    // A negative base vertex is recorded in its unsigned form, so -4 appears as 0xFFFFFFFC. The
    // minimum and start index are found only in the draw record.
    if (const HRESULT injected =
            Enter(D3D9Call::DrawIndexedPrimitive,
                  {type, static_cast<uint32_t>(baseVertex), vertexCount, primitiveCount});
        FAILED(injected))
        return injected;
    if (primitiveCount == 0 || !state_.indices) return D3DERR_INVALIDCALL;
    // Bad arguments fail even while the device is lost. A valid draw then reports success and has
    // been counted by Enter, but no draw record is made.
    if (cooperativeLevel_ != D3D_OK) return D3D_OK;
    RecordDraw(D3D9Call::DrawIndexedPrimitive, type, baseVertex, minIndex, vertexCount, startIndex,
               primitiveCount, 0, nullptr, nullptr);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                          UINT stride) {
    if (const HRESULT injected = Enter(D3D9Call::DrawPrimitiveUP, {type, primitiveCount, stride});
        FAILED(injected))
        return injected;
    if (primitiveCount == 0 || !vertices || stride == 0) return D3DERR_INVALIDCALL;
    if (cooperativeLevel_ != D3D_OK) return D3D_OK;
    // The vertices stay the caller's memory, which may be reused as soon as the call returns, so a
    // target that holds draws back has to copy them first.
    RecordDraw(D3D9Call::DrawPrimitiveUP, type, 0, 0, 0, 0, primitiveCount, stride, vertices, nullptr);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                                 UINT primitiveCount, const void* indices,
                                                 D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    if (const HRESULT injected =
            Enter(D3D9Call::DrawIndexedPrimitiveUP, {type, vertexCount, primitiveCount, stride});
        FAILED(injected))
        return injected;
    // The format is checked because it alone tells how wide the caller's indices are, two bytes or
    // four; no index buffer is involved.
    if (primitiveCount == 0 || !indices || !vertices || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (cooperativeLevel_ != D3D_OK) return D3D_OK;
    // Base vertex and start index are zero because both user pointers already point at the first
    // element to use.
    RecordDraw(D3D9Call::DrawIndexedPrimitiveUP, type, 0, minIndex, vertexCount, 0, primitiveCount, stride,
               vertices, indices, indexFormat);
    return D3D_OK;
}

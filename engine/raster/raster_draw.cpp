// Clears, draws, constants, viewport, scissor, cursor and queries through the device.
#include "raster/raster_draw.h"

#include "base/engine_log.h"
#include "raster/g_surface.h"
#include "raster/g_texture.h"
#include "raster/raster_device_access.h"
#include "raster/raster_state_cache.h"
#include "stx/number_cast.h"

namespace {
// Render thread only, as every draw.
uint64_t drawsIssued = 0;

// Failures are only logged; the caller carries on, and success writes nothing.
void LogFailure(HRESULT result, const char* line) {
    if (FAILED(result)) engine_log << line << std::endl;
}

// Values outside 0 to 1 saturate: 2.0 becomes 510 and is held to 255, and a negative value becomes
// 0.
DWORD ColorByte(float component) {
    return stx::saturate_cast<uint8_t>(component * 255.0f);
}
} // namespace

// Counts attempts: a draw that the device rejects is included, one skipped for want of a device is
// not.
uint64_t RasterDrawsIssued() {
    return drawsIssued;
}

// Packs w, z, y, x from the high byte down, so (1, 0, 0, 1) gives 0xFF0000FF.
D3DCOLOR RasterClearColor(float x, float y, float z, float w) {
    return (ColorByte(w) << 24) | (ColorByte(z) << 16) | (ColorByte(y) << 8) | ColorByte(x);
}

float RasterClampDepth(float depth) {
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(depth >= 0.0f)) return 0.0f;
    return depth > 1.0f ? 1.0f : depth;
}

// No rectangles are passed, so the clear covers the current viewport. Depth goes through as given;
// only RasterClearDepthStencil clamps it.
void RasterClearColorValue(DWORD flags, D3DCOLOR color, float depth, DWORD stencil) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->Clear(0, nullptr, flags, color, depth, stencil), "Raster Error Clear Failed");
}

void RasterClearDepthStencil(DWORD stencil, float depth) {
    // The colour 0 has no effect because the target flag is not set.
    RasterClearColorValue(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, RasterClampDepth(depth), stencil);
}

void RasterDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    ++drawsIssued;
    LogFailure(device->DrawPrimitive(type, startVertex, primitiveCount), "Raster Error DrawPrimitive Failed");
}

// Reads the bound index buffer from its first index. Direct3D adds baseVertex to each index, so
// indices must lie in 0 to vertexCount - 1.
void RasterDrawIndexedPrimitive(INT baseVertex, UINT vertexCount, UINT primitiveCount) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    ++drawsIssued;
    LogFailure(
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, vertexCount, 0, primitiveCount),
        "Raster Error DrawIndexedPrimitive Failed");
}

void RasterDrawIndexedPrimitiveEx(INT baseVertex, UINT vertexCount, UINT primitiveCount) {
    // Forwarding keeps the draw counted once.
    RasterDrawIndexedPrimitive(baseVertex, vertexCount, primitiveCount);
}

// Vertices are three floats each, read from the caller's memory. Direct3D clears the stream 0 and
// index bindings in this call, so a later buffered draw must bind them again.
void RasterDrawIndexedTrianglesUP(UINT vertexCount, UINT triangleCount, const uint16_t* indices,
                                  const void* vertices) {
    constexpr UINT VertexBytes = 12;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    ++drawsIssued;
    LogFailure(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertexCount, triangleCount, indices,
                                              D3DFMT_INDEX16, vertices, VertexBytes),
               "Raster Error DrawIndexedPrimitive Failed");
}

// Two triangles as a strip need four vertices of 24 bytes, so 96 bytes are read. Stream 0 must be
// bound again afterwards.
void RasterDrawQuadStripUP(const void* vertices) {
    constexpr UINT VertexBytes = 24;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    // The recorded frequency of stream 0 is left as it was.
    LogFailure(device->SetStreamSourceFreq(0, 1), "Raster Error SetStreamSourceFreq Failed");
    ++drawsIssued;
    LogFailure(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, VertexBytes),
               "Raster Error DrawPrimitiveUP Failed");
}

// Counts are in four-float registers, so data must hold 4 * vectorCount floats.
void RasterSetVertexShaderConstantF(UINT startRegister, const float* data, UINT vectorCount) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetVertexShaderConstantF(startRegister, data, vectorCount),
               "Raster Error SetVertexShaderConstantF Failed");
}

void RasterSetPixelShaderConstantF(UINT startRegister, const float* data, UINT vectorCount) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetPixelShaderConstantF(startRegister, data, vectorCount),
               "Raster Error SetPixelShaderConstantF Failed");
}

// Always writes register 0, replacing what was there.
void RasterSetPixelShaderVector(float x, float y, float z, float w) {
    const float vector[4] = {x, y, z, w};
    RasterSetPixelShaderConstantF(0, vector, 1);
}

// Unlike the draws, this returns the result and logs nothing, so the caller must check it. The
// depth range is always 0 to 1.
HRESULT RasterSetViewport(DWORD x, DWORD y, DWORD width, DWORD height) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9 viewport{x, y, width, height, 0.0f, 1.0f};
    return device->SetViewport(&viewport);
}

HRESULT RasterSetFullViewport() {
    const RasterState& r = Raster();
    return RasterSetViewport(0, 0, r.backBufferWidth, r.backBufferHeight);
}

// Right and bottom are exclusive and the rectangle starts at (1, 1): 101 and 51 leave 100 by 50
// pixels.
void RasterSetScissorRect(LONG right, LONG bottom) {
    RasterSetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    const RECT rect{1, 1, right, bottom};
    device->SetScissorRect(&rect);
}

void RasterDisableScissor() {
    RasterSetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

// The returned value comes from the recorded state, which is updated even without a device.
bool RasterShowCursor(bool show) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    RasterState& r = Raster();
    if (device) device->ShowCursor(show ? TRUE : FALSE);
    const bool previous = r.cursorShown;
    r.cursorShown = show;
    return previous;
}

void RasterSetCursorTexture(GTexture* texture, uint32_t hotSpotX, uint32_t hotSpotY) {
    // Direct3D accepts only this format for cursors; any other leaves the current cursor in place.
    if (!texture || texture->GetFormat() != static_cast<uint32_t>(D3DFMT_A8R8G8B8)) return;
    // Wrapping the level-0 surface makes the render-thread check.
    const std::shared_ptr<GSurface> surface = texture->GetSurface();
    IDirect3DDevice9* device = Raster().device;
    if (!surface || !surface->surface || !device) return;
    if (FAILED(device->SetCursorProperties(hotSpotX, hotSpotY, surface->surface)))
        engine_log << "Raster Error SetCursorProperties Failed " << reinterpret_cast<uintptr_t>(surface.get())
                   << "," << hotSpotX << "," << hotSpotY << std::endl;
}

void RasterSetCursorPosition(int x, int y) {
    // Mouse moves can arrive before the device exists; only a call that reaches it is checked.
    if (!Raster().device) return;
    RasterCheckedDevice()->SetCursorPosition(x, y, 0);
}

// Issues an event query and spins until the GPU has passed it. The flush flag sends off queued
// commands, without which the wait might not end. Only S_FALSE keeps the loop going, so an error
// such as a lost device ends it.
void RasterWaitForGpu() {
    RasterCheckRenderThread();
    IDirect3DQuery9* query = Raster().eventQuery;
    if (!query) return;
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
}

UINT RasterGetAvailableTextureMemoryMB() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    // Bytes to whole megabytes, rounded down: 536870912 gives 512.
    return device ? device->GetAvailableTextureMem() >> 20 : 0;
}

// Needs only the Direct3D object, so it works before the device exists; without that object the
// mode is all zeros.
D3DDISPLAYMODE RasterGetDesktopMode() {
    D3DDISPLAYMODE mode{};
    if (IDirect3D9* direct3d = Raster().direct3d) direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    return mode;
}

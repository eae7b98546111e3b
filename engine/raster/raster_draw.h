// Clears, draws, shader constants, viewport and scissor, cursor, GPU wait and memory queries.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstdint>

class GTexture;

// A colour vector (x, y, z, w) as D3DCOLOR: alpha from w, red from z, green from y, blue from x, each
// times 255 and truncated; components outside 0 .. 1 are held to it rather than spilling into the
// neighbouring byte.
D3DCOLOR RasterClearColor(float x, float y, float z, float w);
// Depth held to 0 .. 1; not a number gives 0.
float RasterClampDepth(float depth);

// The whole target is cleared; a failure logs "Raster Error Clear Failed".
void RasterClearColorValue(DWORD flags, D3DCOLOR color, float depth, DWORD stencil);
// The four clears take any vector with x, y, z, w members as the colour.
template <class Vector4> void RasterClear(DWORD stencil, const Vector4& colour, float depth) {
    RasterClearColorValue(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                          RasterClearColor(colour.x, colour.y, colour.z, colour.w), RasterClampDepth(depth),
                          stencil);
}
template <class Vector4> void RasterClearTargetAndDepth(const Vector4& colour, float depth) {
    RasterClearColorValue(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                          RasterClearColor(colour.x, colour.y, colour.z, colour.w), RasterClampDepth(depth),
                          0);
}
template <class Vector4> void RasterClearTarget(const Vector4& colour) {
    RasterClearColorValue(D3DCLEAR_TARGET, RasterClearColor(colour.x, colour.y, colour.z, colour.w), 1.0f, 0);
}
void RasterClearDepthStencil(DWORD stencil, float depth);

// Draw calls handed to the device since the engine started.
uint64_t RasterDrawsIssued();
void RasterDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
// A triangle list from the bound index buffer, from index 0.
void RasterDrawIndexedPrimitive(INT baseVertex, UINT vertexCount, UINT primitiveCount);
void RasterDrawIndexedPrimitiveEx(INT baseVertex, UINT vertexCount, UINT primitiveCount);
// An indexed triangle list from memory with 12-byte vertices.
void RasterDrawIndexedTrianglesUP(UINT vertexCount, UINT triangleCount, const uint16_t* indices,
                                  const void* vertices);
// A strip of two triangles from four 24-byte vertices in memory.
void RasterDrawQuadStripUP(const void* vertices);

void RasterSetVertexShaderConstantF(UINT startRegister, const float* data, UINT vectorCount);
void RasterSetPixelShaderConstantF(UINT startRegister, const float* data, UINT vectorCount);
void RasterSetPixelShaderVector(float x, float y, float z, float w);

// Depth range 0 .. 1; the result is the device's, nothing is logged.
HRESULT RasterSetViewport(DWORD x, DWORD y, DWORD width, DWORD height);
HRESULT RasterSetFullViewport();
// Scissor test on, rectangle from (1, 1): callers pass their target's width - 1 and height - 1.
void RasterSetScissorRect(LONG right, LONG bottom);
void RasterDisableScissor();

// Returns the previous cursorShown.
bool RasterShowCursor(bool show);
// Makes an A8R8G8B8 texture's level 0 the hardware cursor; any other texture (or none) changes nothing.
void RasterSetCursorTexture(GTexture* texture, uint32_t hotSpotX, uint32_t hotSpotY);
void RasterSetCursorPosition(int x, int y);
// Issues the event query and waits until the device has done everything queued so far.
void RasterWaitForGpu();
UINT RasterGetAvailableTextureMemoryMB();
D3DDISPLAYMODE RasterGetDesktopMode();

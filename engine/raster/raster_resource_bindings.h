// Binding the raster layer's own objects (textures, buffers, shaders): each gets its device object,
// creating it on first use, and binds that through raster_bindings.h.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>

class GTexture;
class GVertexBuffer;
class GIndexBuffer;
struct GVertexShader;
struct GPixelShader;

// A texture without a base or device texture binds as none.
void RasterSetTexture(DWORD stage, GTexture* texture);
void RasterSetStreamSource(UINT stream, GVertexBuffer* buffer);
void RasterSetStreamSourceAndFreq(UINT stream, GVertexBuffer* buffer, UINT setting);
void RasterSetIndices(GIndexBuffer* indices);
// Null binds no declaration and no shader.
void RasterSetVertexShader(GVertexShader* shader);
// Null binds no shader.
void RasterSetPixelShader(GPixelShader* shader);
// The texture's level-0 surface becomes render target 0.
void RasterSetRenderTarget(GTexture* texture);
// Fills the texture's level 0 with one colour; "Raster Error ColorFill Failed" when the device
// refuses, nothing without a device texture.
void RasterColorFill(GTexture* texture, D3DCOLOR colour);
// False for no bytes or a texture without a base; else the base's surface upload.
bool RasterUploadTextureData(GTexture* texture, const uint8_t* bytes, size_t count);

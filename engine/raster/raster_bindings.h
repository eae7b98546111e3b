// Binding device objects: textures, vertex streams and their frequencies, indices, declarations, shaders.
//
// These take the device objects themselves; the texture, buffer and shader classes get theirs
// (creating them on first use) and call these. Unlike the state caches, a binding is recorded even
// when the device call failed, and the stream, index and null-texture binds always reach the device.
#pragma once

#include "d3d9/d3d9_types.h"

class IDirect3DBaseTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

// Stages and streams 0-7; others are ignored.
void RasterBindStageTexture(DWORD stage, IDirect3DBaseTexture9* texture);
void RasterBindStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride);
void RasterSetStreamSourceFreq(UINT stream, UINT setting);
void RasterBindStreamSourceAndFreq(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride, UINT setting);
void RasterBindIndices(IDirect3DIndexBuffer9* indices);
// A vertex shader with its declaration: each reaches the device only when it differs from the bound one.
void RasterBindVertexShader(IDirect3DVertexDeclaration9* declaration, IDirect3DVertexShader9* shader);
// A declaration for fixed-function processing: binds it, then unbinds a current vertex shader.
void RasterBindVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
// Unbinds declaration and vertex shader (take-down).
void RasterClearVertexPipeline();
void RasterBindPixelShader(IDirect3DPixelShader9* shader);
void RasterDisablePixelShader();

// GVertexDeclaration: a vertex layout on the device, counted by the vertex shaders bound to it.
#pragma once

#include <cstdint>

class IDirect3DVertexDeclaration9;
struct D3DVERTEXELEMENT9;

struct GVertexDeclaration {
    GVertexDeclaration() = default;
    GVertexDeclaration(const GVertexDeclaration&) = delete;
    GVertexDeclaration& operator=(const GVertexDeclaration&) = delete;
    // Releases the device declaration; the shaders made with it hold their own reference.
    ~GVertexDeclaration();

    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The GVertexShader objects made with this declaration and not yet released.
    int32_t useCount = 0;
};

// Render thread only. The elements end with D3DDECL_END(). A device failure logs
// "Raster Error CreateVertexDeclaration Failed" and gives null; the caller owns the result.
GVertexDeclaration* RasterCreateVertexDeclaration(const D3DVERTEXELEMENT9* elements);

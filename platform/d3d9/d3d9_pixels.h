// Memory layout of the stand-in's pixel formats: sizes, pitches and colour and depth conversion.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstdint>

namespace d3d9pixels {

bool IsBlockCompressed(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool HasStencil(D3DFORMAT format);
// Bytes per pixel of an uncompressed format; 0 for block-compressed and unknown formats.
UINT BytesPerPixel(D3DFORMAT format);
// Whether surfaces of this format can be made at all (the formats the engine uses).
bool IsKnownFormat(D3DFORMAT format);
// Bytes of one row of pixels, or of one row of 4 x 4 blocks.
UINT RowPitch(D3DFORMAT format, UINT width);
// Rows of storage: the height, or the number of block rows.
UINT RowCount(D3DFORMAT format, UINT height);

// Colour formats: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, L8, A8; others do nothing.
bool IsColorFormat(D3DFORMAT format);
void WriteColor(D3DFORMAT format, uint8_t* pixel, D3DCOLOR color);
D3DCOLOR ReadColor(D3DFORMAT format, const uint8_t* pixel);

// Depth-stencil formats: the parts the flags name (D3DCLEAR_ZBUFFER, D3DCLEAR_STENCIL) are written.
void WriteDepthStencil(D3DFORMAT format, uint8_t* pixel, DWORD flags, float depth, DWORD stencil);
float ReadDepth(D3DFORMAT format, const uint8_t* pixel);
DWORD ReadStencil(D3DFORMAT format, const uint8_t* pixel);

} // namespace d3d9pixels

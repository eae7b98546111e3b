// Index buffers of independent quads, two triangles each: quad q uses 4q, 4q+1, 4q+2, 4q+1, 4q+3, 4q+2.
#pragma once

#include <cstdint>

class GIndexBuffer;

// A new buffer of 6 * quadCount indices (quadCount at most 16,384), filled; the caller owns it.
GIndexBuffer* RasterCreateQuadIndexBuffer(uint32_t quadCount);

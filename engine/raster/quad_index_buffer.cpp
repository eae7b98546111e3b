// Index buffers of independent quads.
#include "raster/quad_index_buffer.h"

#include "raster/g_index_buffer.h"

// Makes an index buffer and, while it is locked, writes six indices per quad so that each group of
// four vertices draws as two triangles sharing an edge; if the lock gives no memory, the buffer is
// returned unwritten.
GIndexBuffer* RasterCreateQuadIndexBuffer(uint32_t quadCount) {
    auto* buffer = new GIndexBuffer(quadCount * 6);
    GVertexBufferLock lock = buffer->Lock(quadCount * 6);
    if (auto* indices = static_cast<uint16_t*>(lock.Data()))
        for (uint32_t q = 0; q < quadCount; ++q) {
            // Indices are 16-bit: the last permitted quad, 16,383, starts at 65,532 and ends at
            // 65,535, the largest value that fits.
            const auto first = static_cast<uint16_t>(4 * q);
            const uint16_t quad[6] = {first,
                                      static_cast<uint16_t>(first + 1),
                                      static_cast<uint16_t>(first + 2),
                                      static_cast<uint16_t>(first + 1),
                                      static_cast<uint16_t>(first + 3),
                                      static_cast<uint16_t>(first + 2)};
            for (uint32_t i = 0; i < 6; ++i)
                indices[6 * q + i] = quad[i];
        }
    return buffer;
}

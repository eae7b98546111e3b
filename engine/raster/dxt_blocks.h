// Software decoding of DXT1, DXT3 and DXT5 blocks into A8R8G8B8 texels.
#pragma once

#include <cstdint>

// Each writes the 16 texels of one 4 x 4 block into destination at column x, row y, rows stride
// texels apart. Columns at or beyond the stride are left out; the caller provides four rows.
void DecodeDXT1Block(uint32_t* destination, const uint8_t* block, uint32_t x, uint32_t y, uint32_t stride);
void DecodeDXT3Block(uint32_t* destination, const uint8_t* block, uint32_t x, uint32_t y, uint32_t stride);
void DecodeDXT5Block(uint32_t* destination, const uint8_t* block, uint32_t x, uint32_t y, uint32_t stride);

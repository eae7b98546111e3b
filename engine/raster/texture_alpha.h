// Whether texel data may show transparency, by format: the scans behind a texture's has-alpha flag.
#pragma once

#include <cstdint>

// Each looks only at whole blocks or texels of the bytes; an empty range gives false.
// DXT1: some block whose colour 0 <= colour 1 (its three-colour form has transparent black).
bool HasAlphaDXT1(const uint8_t* data, uint32_t size);
// DXT3: some block whose explicit alpha is not all 0xFF.
bool HasAlphaDXT3(const uint8_t* data, uint32_t size);
// DXT5: some block whose two alpha end points are not both 255.
bool HasAlphaDXT5(const uint8_t* data, uint32_t size);
// A8R8G8B8: some texel whose alpha (the top byte of the little-endian word) is below 0xFF.
bool HasAlphaARGB(const uint8_t* data, uint32_t size);

// The has-alpha scans over level data.
#include "raster/texture_alpha.h"

// Scans raw level data and stops at the first block or texel that may show transparency. A short
// tail is ignored: 20 bytes of DXT1 are read as the blocks at 0 and 8.
bool HasAlphaDXT1(const uint8_t* data, uint32_t size) {
    for (uint32_t at = 0; at + 8 <= size; at += 8) {
        const uint32_t c0 = data[at] | data[at + 1] << 8;
        const uint32_t c1 = data[at + 2] | data[at + 3] << 8;
        if (c0 <= c1) return true;
    }
    return false;
}

bool HasAlphaDXT3(const uint8_t* data, uint32_t size) {
    for (uint32_t at = 0; at + 16 <= size; at += 16)
        for (uint32_t i = 0; i < 8; ++i)
            if (data[at + i] != 0xFF) return true;
    return false;
}

// End points 255 and 0 give true even when every texel picks 255.
bool HasAlphaDXT5(const uint8_t* data, uint32_t size) {
    for (uint32_t at = 0; at + 16 <= size; at += 16)
        if (data[at] != 0xFF || data[at + 1] != 0xFF) return true;
    return false;
}

bool HasAlphaARGB(const uint8_t* data, uint32_t size) {
    for (uint32_t at = 0; at + 4 <= size; at += 4)
        if (data[at + 3] != 0xFF) return true;
    return false;
}

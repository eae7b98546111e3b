// GFXFogSectionView: a scene's copy of one fog-of-war section's place and texture.
#pragma once

#include "raster/g_texture_handle.h"

#include <cstdint>

struct GFXFogSectionView {
    // Position and size in sections (512-unit map cells).
    uint32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    // One use of the fog section's texture.
    GTextureHandle texture;
    uint32_t index = 0;
};

// GMinimapFlare: a named, coloured, textured mark that one player's minimap shows at a map position.
#pragma once

#include "raster/g_texture_handle.h"

#include <cstdint>
#include <map>
#include <string>

struct GMinimapFlare {
    int32_t player = 0;
    float x = 0.0f, y = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    float size = 0.0f;
    // The record's use of its texture goes back whenever the record leaves its table.
    GTextureHandle texture;
};

// One flare per name, in byte-wise name order.
using GMinimapFlareTable = std::map<std::string, GMinimapFlare>;

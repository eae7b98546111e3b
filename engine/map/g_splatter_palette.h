// GSplatterPaletteEntry: one of a map's 16 terrain textures, with its editor name and stretch.
#pragma once

#include "raster/g_texture_handle.h"

#include <array>
#include <string>

// Splatter layer n of the map weighs entry n. An entry without a texture is empty: neither stored
// nor drawn.
struct GSplatterPaletteEntry {
    std::string Name;
    GTextureHandle Texture;
    float Stretch = 8.0f;

    // A texture name as scripts give it: normalised (NormalizeSplatterTextureName) before it is
    // taken; an empty name leaves the entry without a texture.
    void SetTextureFromScript(const std::string& name) { Texture.Take(NormalizeSplatterTextureName(name)); }

    // Lower case; a leading "resource\terrain" or "resource/terrain" becomes the art folder the
    // terrain textures moved to. The editor passes names as they are.
    static std::string NormalizeSplatterTextureName(const std::string& name);
};

using GSplatterPalette = std::array<GSplatterPaletteEntry, 16>;

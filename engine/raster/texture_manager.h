// The manager of textures ("Texture", files "<name>.dds").
#pragma once

#include "raster/resource_kind_manager.h"

class GTexture;

class CTextureManager : public CResourceKindManager<GTexture> {
public:
    CTextureManager() : CResourceKindManager("Texture", "dds") {}

    // Raster set-up: records the owner, takes the compressed-texture flag, empties the table.
    void SetUp(RasterState* owner, bool compressedTextures);
    // Whether the device takes DXT textures as they are.
    bool UsesCompressedTextures() const { return compressedTextures_; }

private:
    bool compressedTextures_ = false;
};

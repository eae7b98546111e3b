// The manager of textures ("Texture", files "<name>.dds") and its named render-target, writable and
// one-colour textures.
#pragma once

#include "d3d9/d3d9_types.h"
#include "raster/resource_kind_manager.h"

#include <string>

class GTexture;

class CTextureManager : public CResourceKindManager<GTexture> {
public:
    CTextureManager() : CResourceKindManager("Texture", "dds") {}

    // Raster set-up: records the owner, takes the compressed-texture flag, empties the table.
    void SetUp(RasterState* owner, bool compressedTextures);
    // Whether the device takes DXT textures as they are.
    bool UsesCompressedTextures() const { return compressedTextures_; }

    // FindOrCreate without counting a use.
    GTexture* Find(const std::string& name);
    // The named render target. A texture nobody uses yet gets one use and, unless it already is a
    // render target of exactly that size and format, a new one; a used texture comes back unchanged.
    // A zero side logs "Creating a texture "<name>"failed with dimensions <w>x<h>" and gives null.
    GTexture* GetRenderTarget(const std::string& name, uint32_t width, uint32_t height, D3DFORMAT format);
    // The same for a writable A8R8G8B8 texture (always a new one when unused).
    GTexture* GetWritableTexture(const std::string& name, uint32_t width, uint32_t height);
    // A 2 x 2 texture of one colour.
    GTexture* GetColorTexture(const std::string& name, D3DCOLOR colour);
    // Before a device reset: flushes, then releases every default-pool device texture.
    void ReleaseDefaultPoolTextures();

private:
    bool compressedTextures_ = false;
};

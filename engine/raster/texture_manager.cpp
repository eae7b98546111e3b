// The texture manager's set-up, its named textures and the release of device textures before a reset.
#include "raster/texture_manager.h"

#include "base/engine_log.h"
#include "raster/g_texture.h"

#include <memory>

namespace {
// A zero width or height is logged and refused before the name is looked up, so a refused call
// leaves no entry in the table.
bool SizeAccepted(const std::string& name, uint32_t width, uint32_t height) {
    if (width != 0 && height != 0) return true;
    engine_log << "Creating a texture \"" << name << "\"failed with dimensions " << width << "x" << height
               << std::endl;
    return false;
}
} // namespace

void CTextureManager::SetUp(RasterState* owner, bool compressedTextures) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SetOwner(owner);
    compressedTextures_ = compressedTextures;
    Clear();
}

GTexture* CTextureManager::Find(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return FindOrCreate(name);
}

GTexture* CTextureManager::GetRenderTarget(const std::string& name, uint32_t width, uint32_t height,
                                           D3DFORMAT format) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!SizeAccepted(name, width, height)) return nullptr;
    // Added without a file check, since the surface is made here and not read from the resource
    // tree.
    GTexture* texture = FindOrAdd(name);
    // A texture in use comes back as it is, with no use added and no size compared: asking for
    // 512x512 under a name in use at 256x256 gives the 256x256 one.
    if (texture->useCount != 0) return texture;
    // Set directly because AddRef, on a first use, would try to load the name from a file.
    texture->useCount = 1;
    const GTextureBase2D* current = texture->base.get();
    // A released texture keeps its base until a flush unloads it, so an equal request can take it
    // up again; any difference, such as another format, makes a new one.
    const bool same = current && current->Width() == width && current->Height() == height &&
                      current->LevelCount() == 1 && current->Usage() == D3DUSAGE_RENDERTARGET &&
                      current->Pool() == D3DPOOL_DEFAULT && current->Format() == format;
    if (!same) texture->base = std::make_shared<GTextureBase2D>(width, height, format);
    return texture;
}

GTexture* CTextureManager::GetWritableTexture(const std::string& name, uint32_t width, uint32_t height) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!SizeAccepted(name, width, height)) return nullptr;
    GTexture* texture = FindOrAdd(name);
    if (texture->useCount != 0) return texture;
    texture->useCount = 1;
    // Replaced even when the old base has the same size, unlike a render target.
    texture->base = std::make_shared<GTextureBase2D>(width, height);
    return texture;
}

GTexture* CTextureManager::GetColorTexture(const std::string& name, D3DCOLOR colour) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    GTexture* texture = FindOrAdd(name);
    if (texture->useCount != 0) return texture;
    texture->useCount = 1;
    texture->base = std::make_shared<GTextureBase2D>(colour);
    return texture;
}

void CTextureManager::ReleaseDefaultPoolTextures() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Unused textures are unloaded first, so the loop meets only what is left; the flush also ends
    // deferred loading and loads used textures that are still unloaded.
    Flush();
    for (CResourceManaged* resource : Resources())
        if (auto* texture = static_cast<GTexture*>(resource); texture->base)
            texture->base->ReleaseDeviceTexture();
}

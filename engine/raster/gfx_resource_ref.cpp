// Use counting of twin resources through the raster managers.
#include "raster/gfx_resource_ref.h"

#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"

#include <mutex>

namespace {

// Counts kept without a manager have a lock of their own: the twins of both scenes may count uses of
// one resource from the step worker and the main thread at once.
std::mutex& UnmanagedCountLock() {
    static std::mutex lock;
    return lock;
}

void Add(CResourceManager* manager, CResourceManaged* resource) {
    if (manager) {
        manager->AddRef(resource);
        return;
    }
    std::lock_guard guard(UnmanagedCountLock());
    ++resource->useCount;
}

void Drop(CResourceManager* manager, CResourceManaged* resource) {
    if (manager) {
        manager->Release(resource);
        return;
    }
    std::lock_guard guard(UnmanagedCountLock());
    if (resource->useCount > 0) --resource->useCount;
}

CResourceManager* MeshManager() {
    return raster.exists() ? &Raster().meshManager : nullptr;
}
CResourceManager* TextureManager() {
    return raster.exists() ? &Raster().textureManager : nullptr;
}
CResourceManager* AnimationManager() {
    return raster.exists() ? &Raster().animationManager : nullptr;
}

} // namespace

void GFXAddUse(GMesh* mesh) {
    Add(MeshManager(), mesh);
}
void GFXAddUse(GTexture* texture) {
    Add(TextureManager(), texture);
}
void GFXAddUse(GAnimation* animation) {
    Add(AnimationManager(), animation);
}
void GFXDropUse(GMesh* mesh) {
    Drop(MeshManager(), mesh);
}
void GFXDropUse(GTexture* texture) {
    Drop(TextureManager(), texture);
}
void GFXDropUse(GAnimation* animation) {
    Drop(AnimationManager(), animation);
}

void ReleaseResourceHandle(GTexture* texture) {
    if (texture) GFXDropUse(texture);
}

GMesh* GFXDefaultStaticMesh() {
    return raster.exists() ? Raster().builtIns.geoSphereStatic : nullptr;
}
GMesh* GFXDefaultAnimatedMesh() {
    return raster.exists() ? Raster().builtIns.geoSphereAni : nullptr;
}
GAnimation* GFXDefaultAnimation() {
    return raster.exists() ? Raster().builtIns.defaultAnimation : nullptr;
}
GTexture* GFXWhiteTexture() {
    return raster.exists() ? Raster().builtIns.colorTextures[ColorWhite] : nullptr;
}

// GTextureHandle: counted uses of managed textures, taken and given back under the manager's lock.
#include "raster/g_texture_handle.h"

#include "raster/g_texture.h"
#include "raster/raster_state.h"

#include <mutex>

namespace {

// Keeps a texture's use count in step with the handles pointing at it. Copying adds a use through
// the texture manager, moving passes the use on uncounted, and resetting or replacing gives it
// back. Both helpers skip a null texture and do nothing once the raster state is gone, so a late
// handle merely drops its pointer.
void TakeUse(GTexture* texture) {
    if (texture && raster.exists()) Raster().textureManager.AddRef(texture);
}

void GiveBackUse(GTexture* texture) {
    if (texture && raster.exists()) Raster().textureManager.Release(texture);
}

} // namespace

GTextureHandle::GTextureHandle(const GTextureHandle& other) : texture_(other.texture_) {
    TakeUse(texture_);
}

GTextureHandle& GTextureHandle::operator=(const GTextureHandle& other) {
    if (other.texture_ == texture_) return *this;
    // The new use first: giving back the old one can never unload the new one.
    TakeUse(other.texture_);
    GiveBackUse(texture_);
    texture_ = other.texture_;
    return *this;
}

GTextureHandle& GTextureHandle::operator=(GTextureHandle&& other) noexcept {
    // A self-move would otherwise give back the use and leave the handle empty.
    if (&other == this) return *this;
    GiveBackUse(texture_);
    texture_ = other.texture_;
    other.texture_ = nullptr;
    return *this;
}

void GTextureHandle::Take(const std::string& name) {
    if (name.empty() || !raster.exists()) {
        Reset();
        return;
    }
    CTextureManager& manager = Raster().textureManager;
    // Held from the lookup until the use is counted, so no other holder of this lock comes
    // between.
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    GTexture* texture = manager.FindOrAdd(name);
    manager.AddRef(texture);
    GiveBackUse(texture_);
    texture_ = texture;
}

void GTextureHandle::Reset() {
    GiveBackUse(texture_);
    texture_ = nullptr;
}

const std::string& GTextureHandle::Name() const {
    static const std::string none;
    return texture_ ? texture_->name : none;
}

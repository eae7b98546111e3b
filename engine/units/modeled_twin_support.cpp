// Texture uses of modeled twins.
#include "units/modeled_twin_support.h"

#include "raster/g_texture.h"
#include "raster/raster_state.h"

#include <mutex>

void SetTwinTexture(GTexture*& slot, GTexture* texture) {
    if (slot == texture) return;
    CTextureManager& textures = Raster().textureManager;
    // Held over both count changes and the slot's update, so they happen as one step for others
    // who take this lock.
    std::lock_guard<std::recursive_mutex> guard(textures.Lock());
    if (texture) textures.AddRef(texture);
    if (slot) textures.Release(slot);
    slot = texture;
}

// The three slots are emptied before the record goes, as they are what names the uses to give
// back. A null twin is accepted, so a second call does nothing.
void RetireTwin(std::unique_ptr<GModeledTwinRecord>& twin) {
    if (!twin) return;
    SetTwinTexture(twin->texture, nullptr);
    SetTwinTexture(twin->normalMap, nullptr);
    SetTwinTexture(twin->overlay, nullptr);
    twin.reset();
}

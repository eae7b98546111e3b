// The texture manager's set-up.
#include "raster/texture_manager.h"

void CTextureManager::SetUp(RasterState* owner, bool compressedTextures) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SetOwner(owner);
    compressedTextures_ = compressedTextures;
    Clear();
}

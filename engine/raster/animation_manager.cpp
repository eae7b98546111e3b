// The animation manager's set-up.
#include "raster/animation_manager.h"

void CAnimationManager::SetUp(RasterState* owner) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SetOwner(owner);
    Clear();
}

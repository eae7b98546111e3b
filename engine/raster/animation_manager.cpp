// The animation manager's set-up, identity animations and frame-cache trimming.
#include "raster/animation_manager.h"

#include "raster/g_animation.h"

#include <string>

namespace {
// Resets the animation table, generates neutral animations and frees frame caches that have gone
// unused. Each operation holds the manager's lock from start to end, so the table cannot change
// under a walk by another thread that takes the same lock.
constexpr uint32_t IdentityBoneCount = 75;
constexpr uint32_t IdentityFrameCount = 2;
} // namespace

void CAnimationManager::SetUp(RasterState* owner) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SetOwner(owner);
    Clear();
}

GAnimation* CAnimationManager::CreateIdentity() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    GAnimation* animation = FindOrAdd("<" + std::to_string(nextIdentityNumber_++) + ">");
    animation->frameCount = IdentityFrameCount;
    animation->stepCount = 1;
    animation->length = 0.25f;
    animation->frameTime = 0.125f;
    animation->boneCount = IdentityBoneCount;
    // One key per bone per frame, 2 * 75 = 150 in all, matching the counts set above.
    animation->boneKeys.assign(size_t{IdentityFrameCount} * IdentityBoneCount,
                               AnimationKey{0, 0, 0, 1, 0, 0, 0});
    animation->frameCache.clear();
    // Counted directly: a first use through AddRef would look for a file.
    ++animation->useCount;
    return animation;
}

void CAnimationManager::TrimFrameCaches(uint32_t rendererFrame) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (CResourceManaged* resource : Resources()) {
        auto* animation = static_cast<GAnimation*>(resource);
        // With rendererFrame 13 the limit is 11: a cache last used in frame 10 goes, one used in
        // frame 11 stays.
        if (animation->lastUsedFrame < rendererFrame - 2) animation->ClearFrameCache();
    }
}

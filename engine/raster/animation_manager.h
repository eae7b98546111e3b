// The manager of animations ("Animation", files "<name>.twa"), with generated identity animations and
// the trimming of frame caches.
#pragma once

#include "raster/resource_kind_manager.h"

class GAnimation;

class CAnimationManager : public CResourceKindManager<GAnimation> {
public:
    CAnimationManager() : CResourceKindManager("Animation", "twa") {}

    // Records the owner and empties the table.
    void SetUp(RasterState* owner);
    // A neutral pose of 75 bones over two frames and one step, named "<1000>", "<1001>", ... with one
    // use counted; never read from a file.
    GAnimation* CreateIdentity();
    // Drops the frame caches of animations last drawn before rendererFrame - 2 (unsigned).
    void TrimFrameCaches(uint32_t rendererFrame);

private:
    // Numbers the identity animations for the manager's life, which is the library's.
    uint32_t nextIdentityNumber_ = 1000;
};

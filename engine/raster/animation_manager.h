// The manager of animations ("Animation", files "<name>.twa").
#pragma once

#include "raster/resource_kind_manager.h"

class GAnimation;

class CAnimationManager : public CResourceKindManager<GAnimation> {
public:
    CAnimationManager() : CResourceKindManager("Animation", "twa") {}

    // Records the owner and empties the table.
    void SetUp(RasterState* owner);
};

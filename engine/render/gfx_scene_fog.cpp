// The scene's fog-section lookup.
#include "render/gfx_scene.h"

#include <cmath>

namespace {

// Fog sections are 16 scene sections square.
constexpr uint32_t FogSectionUnits = 8192;

uint32_t Held(float coordinate, float size) {
    // The negated tests send NaN and negative coordinates to 0, so the cast gets no negative
    // value.
    if (!(coordinate > 0.0f) || !(size > 1.0f)) return 0;
    return static_cast<uint32_t>(std::fmin(coordinate, size - 1.0f));
}

} // namespace

const GFXFogSectionView* GFXScene::FindFogSection(float x, float y) const {
    const uint32_t column = Held(x, worldWidth) / FogSectionUnits,
                   row = Held(y, worldHeight) / FogSectionUnits;
    // Rows are rounded up to whole fog sections: 40 scene sections across give 55 / 16 = 3
    // columns.
    const size_t index = size_t{row} * ((sectionsAcross + 15) / 16) + column;
    return index < fogSections_.size() ? &fogSections_[index] : nullptr;
}

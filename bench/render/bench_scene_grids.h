// The grids a render scene reads for a square map the benchmark owns: flat ground, dry water and
// flat section corners until the benchmark shapes them.
#pragma once

#include "map/g_water_record.h"
#include "render/gfx_scene.h"

#include <cstdint>
#include <vector>

struct BenchSceneGrids {
    explicit BenchSceneGrids(uint32_t sections)
        : sectionsAcross(sections), elevation((sections * 16 + 1) * (sections * 16 + 1), 0),
          water(elevation.size()), corners((sections + 1) * (sections + 1), 0.0f) {}

    GFXSceneSource Source() const {
        GFXSceneSource source;
        source.sectionsAcross = source.sectionsDown = sectionsAcross;
        source.elevation = elevation.data();
        source.water = water.data();
        source.sectionCornerGrid = corners.data();
        return source;
    }

    uint32_t sectionsAcross;
    std::vector<int16_t> elevation;
    std::vector<GWaterRecord> water;
    std::vector<float> corners;
};

// A small render scene over grids the test owns.
#pragma once

#include "map/g_water_record.h"
#include "render/gfx_scene.h"

#include <memory>
#include <vector>

struct TestSceneGrids {
    TestSceneGrids(uint32_t across, uint32_t down)
        : across(across), down(down), elevation((across * 16 + 1) * (down * 16 + 1), 0),
          water(elevation.size()), corners((across + 1) * (down + 1), 0.0f) {}

    void SetElevation(uint32_t tileX, uint32_t tileY, int16_t height) {
        elevation[tileY * (across * 16 + 1) + tileX] = height;
    }

    GFXSceneSource Source() const {
        GFXSceneSource source;
        source.sectionsAcross = across;
        source.sectionsDown = down;
        source.elevation = elevation.data();
        source.water = water.data();
        source.sectionCornerGrid = corners.data();
        // One fog section per 16 x 16 block of sections, the last of a row or column narrower.
        for (uint32_t y = 0; y < down; y += 16)
            for (uint32_t x = 0; x < across; x += 16)
                source.fogSections.push_back({x, y, std::min(16u, across - x), std::min(16u, down - y), {}});
        return source;
    }

    std::unique_ptr<GFXScene> MakeScene() const { return std::make_unique<GFXScene>(Source()); }

    uint32_t across, down;
    std::vector<int16_t> elevation;
    std::vector<GWaterRecord> water;
    std::vector<float> corners;
};

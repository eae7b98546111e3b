// GFXTerrainSection and GFXTerrainSectionGrid: the terrain summary of each 512-unit section of a render copy.
#pragma once

#include "map/gfx_terrain_chunk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Filled by the map when it builds the section's terrain block; read by culling and the water pass.
struct GFXTerrainSection {
    // A level the section has not got: no water vertex and no neighbour to borrow from.
    static constexpr float NoWaterLevel = -999.0f;

    int32_t lowest = 32767;
    int32_t highest = -32767;
    float waterLevel = NoWaterLevel;
    float centreX = 0.0f, centreY = 0.0f, centreZ = 0.0f;
    float radius = 0.0f;
    GFXTerrainChunk water;
    std::array<GFXTerrainChunk, 16> layers;

    // Back to the state before the first vertex of a rebuild.
    void Reset() { *this = GFXTerrainSection(); }
};

// One section per terrain block, row-major. The scene copies hold one grid each; the map writes the
// first and copies it into the second.
class GFXTerrainSectionGrid {
public:
    void Resize(uint32_t across, uint32_t down);

    // Sections without water take the mean level of their neighbours (3 x 3) that have one, row by row,
    // each filled level seen at once by the sections after it, pass after pass until one fills nothing.
    void FillMissingSectionLevels();
    void CopySectionsFrom(const GFXTerrainSectionGrid& other) { sections_ = other.sections_; }

    GFXTerrainSection& At(uint32_t column, uint32_t row) { return sections_[size_t{row} * across_ + column]; }
    const GFXTerrainSection& At(uint32_t column, uint32_t row) const {
        return sections_[size_t{row} * across_ + column];
    }
    uint32_t Across() const { return across_; }
    uint32_t Down() const { return down_; }

private:
    uint32_t across_ = 0;
    uint32_t down_ = 0;
    std::vector<GFXTerrainSection> sections_;
};

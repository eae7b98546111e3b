// Procedural grass: a disc of textured blade quads with a soft edge, written into a named mesh of the
// mesh manager. Same arguments, same mesh: the blades come from MT19937 seeded with 2777 each call.
#pragma once

#include <cstdint>
#include <string>

class CMeshManager;

struct GrassPatchSettings {
    float radius = 0;      // R: the occupancy test covers -R..R, blades stand in -R/2..R/2
    float spacing = 0;     // of the occupancy grid: n = 2R / spacing, truncated
    float innerRadius = 0; // R0: every grid point within it gets a blade
    float height = 0;
    float width = 0;
    float leanMinimum = 0; // degrees
    float leanRange = 0;   // degrees, 0 to this drawn on top
    float topWidthFactor = 0;
    float secondTopHeightFactor = 0;
    int32_t columns = 0;    // texture variants; 0 or fewer count as 1
    float textureWidth = 0; // texels, for a half-texel inset; 0 means no inset
};

// Blades a patch may hold: far below the 16,384 that 16-bit indices (4 per blade) can address.
constexpr uint32_t MaxGrassBlades = 4096;
// Candidate points per side of the occupancy grid; a finer grid is refused before any work.
constexpr uint32_t MaxGrassGridSide = 4096;

// False and no mesh when the grid is empty while R >= R0, finer than MaxGrassGridSide (a spacing of
// 0 or NaN included), or the patch would hold more than MaxGrassBlades; false when the manager gives
// no mesh, or a mesh of that name already loaded whose buffers (32-byte static vertices) are too
// small, which is left as it was. A larger one is reused: the blades are written at its start, its
// remaining triangles collapsed to vertex 0. Writes only the locked ranges.
bool ScatterProceduralGrass(CMeshManager& meshes, const std::string& meshName,
                            const GrassPatchSettings& settings);

// The settings of CreateProceduralGrass: its arguments 2 to 12 as numbers, argument 11 (the texture
// columns) truncated.
GrassPatchSettings GrassPatchFromScript(const float (&numbers)[11], int32_t columns);

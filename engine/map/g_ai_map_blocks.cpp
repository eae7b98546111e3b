// GAIMap: building the terrain render blocks, the block-corner heights and the ray test over them.
#include "map/g_ai_map.h"

#include "raster/g_vertex_buffer.h"
#include "stx/math_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns the elevation, splatter and water grids into render blocks, and answers ray tests against
// a coarser surface of block corners. A rebuild maps a grid rectangle, upper bounds included, to
// blocks clipped to the map, builds each into the first section set, then copies that set to the
// second and averages the corner heights anew. Vertices are written only once the vertex buffer
// exists, while section records are refreshed either way. The ray test reads only the corner
// heights, so it reflects the last rebuild and not later grid edits.
void GAIMap::RebuildTerrainBlocks(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t firstColumn = std::max(x0 / static_cast<int32_t>(BlockCells), 0);
    const int32_t firstRow = std::max(y0 / static_cast<int32_t>(BlockCells), 0);
    const int32_t lastColumn =
        std::min(x1 / static_cast<int32_t>(BlockCells), static_cast<int32_t>(blocksAcross_) - 1);
    const int32_t lastRow =
        std::min(y1 / static_cast<int32_t>(BlockCells), static_cast<int32_t>(blocksDown_) - 1);
    bool anyWater = false;
    for (int32_t row = firstRow; row <= lastRow; ++row)
        for (int32_t column = firstColumn; column <= lastColumn; ++column)
            anyWater |= BuildTerrainBlock(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
    // Must come before the copy, so that the second set also receives the filled levels.
    if (anyWater) terrainSections_[0].FillMissingSectionLevels();
    terrainSections_[1].CopySectionsFrom(terrainSections_[0]);
    ComputeBlockCornerHeights();
}

void GAIMap::RebuildDirtyTerrainBlocks() {
    if (!DirtyTerrainRect.IsEmpty())
        RebuildTerrainBlocks(DirtyTerrainRect.minX, DirtyTerrainRect.minY, DirtyTerrainRect.maxX,
                             DirtyTerrainRect.maxY);
    // The inverted extremes hold no point, so widening them by minimum and maximum with a first
    // point gives exactly that point.
    DirtyTerrainRect = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
}

// Builds one block's section record and, if possible, its vertices, and returns whether any water
// is left in it. It may also change the water grid, so it is not a pure read of the map.
bool GAIMap::BuildTerrainBlock(uint32_t column, uint32_t row) {
    // Vertices are written only while the buffer exists; a failed lock still refreshes the section
    // record.
    GVertexBufferLock lock;
    // Blocks lie row by row in the buffer, each with its own full set of vertices: with 4 blocks
    // across, column 1 of row 2 starts at 9 * BlockVertexCount.
    if (terrainVertices_)
        lock = terrainVertices_->Lock((row * blocksAcross_ + column) * BlockVertexCount, BlockVertexCount);
    GTerrainVertex* vertex = static_cast<GTerrainVertex*>(lock.Data());

    GFXTerrainSection& section = terrainSections_[0].At(column, row);
    section.Reset();
    section.water.StartBuild();
    for (GFXTerrainChunk& layer : section.layers)
        layer.StartBuild();
    // Unpainted layers weigh nothing anywhere and are not read.
    const uint8_t* layerWeights[SplatterLayerCount];
    for (uint32_t layer = 0; layer < SplatterLayerCount; ++layer)
        layerWeights[layer] = LayerPainted(layer) ? SplatterLayer(layer) : nullptr;
    float waterSum = 0.0f;
    int32_t waterCount = 0;
    for (int32_t j = 0; j < static_cast<int32_t>(BlockVerticesPerSide); ++j) {
        const int32_t r = static_cast<int32_t>(row * BlockCells) + j;
        for (int32_t i = 0; i < static_cast<int32_t>(BlockVerticesPerSide); ++i) {
            const int32_t c = static_cast<int32_t>(column * BlockCells) + i;
            const size_t at = VertexIndex(c, r);
            const int16_t h = elevation_[at];
            section.lowest = std::min<int32_t>(section.lowest, h);
            section.highest = std::max<int32_t>(section.highest, h);
            if (vertex) {
                vertex->x = static_cast<int16_t>(c * TerrainCellSize);
                vertex->y = static_cast<int16_t>(r * TerrainCellSize);
                vertex->height = h;
                // The slope comes from the neighbours on both sides, which at the map's edge lie
                // one step outside the grid, so GetElevation has to accept such positions. With
                // west 0, east 64 and north equal to south, nx is -4096 and the normal is about
                // (-0.71, 0, 0.71), leaning away from the rise.
                const int32_t west = GetElevation(c - 1, r), east = GetElevation(c + 1, r);
                const int32_t north = GetElevation(c, r - 1), south = GetElevation(c, r + 1);
                const float nx = static_cast<float>(64 * (west - east)),
                            ny = static_cast<float>(64 * (north - south));
                const float length = std::sqrt(nx * nx + ny * ny + 4096.0f * 4096.0f);
                vertex->normal[0] = nx / length;
                vertex->normal[1] = ny / length;
                vertex->normal[2] = 4096.0f / length;
            }

            for (uint32_t layer = 0; layer < SplatterLayerCount; ++layer) {
                const uint8_t weight = layerWeights[layer] ? layerWeights[layer][at] : 0;
                // Stored inverted: weight 0 becomes 255 and weight 200 becomes 55.
                if (vertex) vertex->splatter[layer] = static_cast<uint8_t>(255 - weight);
                // Most layers weigh nothing at most vertices: all that does is end full cover.
                GFXTerrainChunk& chunk = section.layers[layer];
                if (weight == 0)
                    chunk.fullCover = false;
                else
                    chunk.AddLayerTile(weight, i, j, c, r, h);
            }

            GWaterRecord& water = water_[at];
            // Tested before the enclosed check below, so water that is kept under the ground also
            // ends full cover.
            if (water.surface < h) section.water.fullCover = false;
            bool wet = water.HasWater();
            if (wet && water.surface < h) {
                // Water below the ground here stays only where it can reach a neighbour lower than it.
                const int16_t w = water.surface;
                bool enclosed = true;
                // Stops at the first neighbour no higher than the water. With ground 100 and water
                // 80, a neighbour at 80 keeps the water, while eight neighbours at 81 or more
                // remove it.
                for (int32_t dy = -1; dy <= 1 && enclosed; ++dy)
                    for (int32_t dx = -1; dx <= 1 && enclosed; ++dx)
                        if ((dx || dy) && GetElevation(c + dx, r + dy) <= w) enclosed = false;
                if (enclosed) {
                    // This changes the grid itself: later builds find no water here, even if the
                    // ground is lowered, and WriteBinary saves the vertex as dry.
                    water.surface = GWaterRecord::NoWater;
                    wet = false;
                }
            }
            if (wet) {
                section.highest = std::max<int32_t>(section.highest, water.surface);
                section.water.AddTile(i, j, c, r, water.surface);
                waterSum += water.surface;
                ++waterCount;
            }
            if (vertex) {
                // A dry vertex gets a water height 8 below its ground, 92 for ground 100, which
                // keeps the water surface under the terrain there.
                vertex->water = wet ? water.surface : static_cast<int16_t>(h - 8);
                vertex->inverseValueB = 1.0f / static_cast<float>(water.valueB);
                vertex->inverseValueA = 1.0f / static_cast<float>(water.valueA);
                vertex->waterColour = water.colour;
                ++vertex;
            }
        }
    }

    // The mean over wet vertices only: surfaces 20 and 30 give 25, however many dry vertices
    // surround them.
    section.waterLevel =
        waterCount ? waterSum / static_cast<float>(waterCount) : GFXTerrainSection::NoWaterLevel;
    const float x0 = static_cast<float>(column * BlockSize), y0 = static_cast<float>(row * BlockSize);
    const float size = static_cast<float>(BlockSize),
                depth = static_cast<float>(section.highest - section.lowest);
    section.centreX = x0 + size * 0.5f;
    section.centreY = y0 + size * 0.5f;
    section.centreZ = static_cast<float>(section.lowest + section.highest) * 0.5f;
    // Half the diagonal of the box around the block, so the sphere reaches its corners: size 4 and
    // depth 2 give sqrt(32 + 4) / 2 = 3. The highest value includes water surfaces.
    section.radius = std::sqrt(size * size * 2.0f + depth * depth) * 0.5f;
    section.water.Finish();
    for (GFXTerrainChunk& layer : section.layers)
        layer.Finish();
    return waterCount > 0;
}

// The first call pays for a rebuild of the whole map. The pointer has to be set before that
// rebuild, because BuildTerrainBlock writes vertices only when it finds the buffer.
GVertexBuffer& GAIMap::TerrainVertexBuffer() {
    if (!terrainVertices_) {
        terrainVertices_ =
            std::make_unique<GVertexBuffer>(blockCount_ * BlockVertexCount, sizeof(GTerrainVertex));
        // No grid has changed since every block was last built (the writers make the buffer first), so
        // building them again gives the same section records, water and corner heights, and the vertices
        // those builds would have written.
        RebuildTerrainBlocks(0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_));
    }
    return *terrainVertices_;
}

// Covers the whole map even after a small rebuild, since the sums start again from zero.
void GAIMap::ComputeBlockCornerHeights() {
    const uint32_t cornersAcross = blocksAcross_ + 1;
    std::fill(blockCornerHeights_.begin(), blockCornerHeights_.end(), 0.0f);
    std::vector<uint32_t> counts(blockCornerHeights_.size(), 0);
    for (uint32_t j = 0; j <= height_; ++j) {
        // Adding 8 moves the boundary between corners, so corner row k takes vertex rows from k *
        // BlockCells - 8 up to 8 before the next corner. Columns are shared out the same way.
        const size_t cornerRow = size_t{(j + 8) / BlockCells} * cornersAcross;
        const int16_t* elevations = &elevation_[VertexIndex(0, static_cast<int32_t>(j))];
        for (uint32_t i = 0; i <= width_; ++i) {
            const size_t corner = cornerRow + (i + 8) / BlockCells;
            blockCornerHeights_[corner] += elevations[i];
            ++counts[corner];
        }
    }
    // A corner that received no vertices stays at 0 and avoids a division by zero.
    for (size_t corner = 0; corner < counts.size(); ++corner)
        if (counts[corner]) blockCornerHeights_[corner] /= static_cast<float>(counts[corner]);
}

namespace {

using Point3 = stx::math::vector3<float>;
using stx::math::cross;
using stx::math::dot;

// Where the whole line meets the triangle's plane; false when the line runs parallel to it.
bool LineMeetsPlane(const Point3& origin, const Point3& direction, const Point3& p0, const Point3& p1,
                    const Point3& p2, Point3& hit) {
    const Point3 normal = cross(p1 - p0, p2 - p0);
    const float along = dot(normal, direction);
    // Also rejects a triangle with no area, whose normal is zero, and guards the division below.
    if (along == 0.0f) return false;
    // For the plane z = 0 with normal (0, 0, 1), an origin at z = 10 and a direction of z = -2
    // give -10 / -2, so t is 5.
    const float t = dot(normal, p0 - origin) / along;
    hit = origin + direction * t;
    return true;
}

} // namespace

// Tests two triangles per block and keeps the hit that comes first along the direction. With no
// hit it returns the origin itself, so callers cannot tell a miss from a hit at that point.
std::array<float, 3> GAIMap::RayHitCoarseTerrain(float originX, float originY, float originZ,
                                                 float directionX, float directionY, float directionZ) const {
    const Point3 origin{originX, originY, originZ}, direction{directionX, directionY, directionZ};
    const uint32_t cornersAcross = blocksAcross_ + 1;
    const float size = static_cast<float>(BlockSize);
    Point3 best = origin;
    // Hits are ranked by their dot product with the direction, which grows along the line; one at
    // or above this starting value is ignored.
    float bestAlong = 1000000000.0f;
    for (uint32_t row = 0; row < blocksDown_; ++row)
        for (uint32_t column = 0; column < blocksAcross_; ++column) {
            const float x0 = static_cast<float>(column * BlockSize), y0 = static_cast<float>(row * BlockSize);
            // The row stride is one more than the blocks across and must match the layout
            // ComputeBlockCornerHeights fills.
            const float* corners = &blockCornerHeights_[size_t{row} * cornersAcross + column];
            const Point3 lowCorner{x0, y0, corners[0]}, eastCorner{x0 + size, y0, corners[1]};
            const Point3 southCorner{x0, y0 + size, corners[cornersAcross]};
            const Point3 farCorner{x0 + size, y0 + size, corners[cornersAcross + 1]};
            Point3 hit;
            // The diagonal splits the block where the two offsets add up to its size. For size
            // 100, offset (30, 60) falls in this triangle and (70, 60) in the next. A point on the
            // diagonal passes both tests, and the strict comparison keeps the first unless the
            // second lies earlier.
            if (LineMeetsPlane(origin, direction, lowCorner, eastCorner, southCorner, hit) && hit.x >= x0 &&
                hit.y >= y0 && (hit.x - x0) + (hit.y - y0) <= size && dot(hit, direction) < bestAlong) {
                best = hit;
                bestAlong = dot(hit, direction);
            }
            if (LineMeetsPlane(origin, direction, southCorner, eastCorner, farCorner, hit) &&
                hit.x <= x0 + size && hit.y <= y0 + size && (hit.x - x0) + (hit.y - y0) >= size &&
                dot(hit, direction) < bestAlong) {
                best = hit;
                bestAlong = dot(hit, direction);
            }
        }
    return {best.x, best.y, best.z};
}

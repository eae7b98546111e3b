// GFXTerrainChunk: growing a section's layer and water records vertex by vertex.
#include "map/gfx_terrain_chunk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Gathers bounds, a sub-cell range and two flags for one chunk, a vertex at a time. StartBuild has
// to come first, because the default bounds of zero would otherwise stay in the result; the Add
// calls then widen the bounds, and Finish derives the centre and radius from them.
uint8_t SubCell(int32_t i, int32_t j) {
    return static_cast<uint8_t>(std::clamp(j, 0, 15) * 16 + std::clamp(i, 0, 15));
}

} // namespace

void GFXTerrainChunk::StartBuild() {
    constexpr float largest = std::numeric_limits<float>::max();
    *this = GFXTerrainChunk();
    minX = minY = minZ = largest;
    maxX = maxY = maxZ = -largest;
    fullCover = true;
}

void GFXTerrainChunk::AddTile(int32_t i, int32_t j, int32_t c, int32_t r, float height) {
    const float x = static_cast<float>(32 * c), y = static_cast<float>(32 * r);
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
    minZ = std::min(minZ, height), maxZ = std::max(maxZ, height);
    used = true;
    // Vertex (5, 3) gives 2 x 16 + 4 = 36 as lowest and 4 x 16 + 6 = 70 as highest; at the block's
    // edges SubCell clamps both into 0 to 15.
    lowestSubCell = std::min(lowestSubCell, SubCell(i - 1, j - 1));
    highestSubCell = std::max(highestSubCell, SubCell(i + 1, j + 1));
}

void GFXTerrainChunk::AddLayerTile(uint8_t weight, int32_t i, int32_t j, int32_t c, int32_t r, float height) {
    if (weight != 0) AddTile(i, j, c, r, height);
    if (weight < 255) fullCover = false;
}

void GFXTerrainChunk::Finish() {
    // Without a vertex the bounds are still inverted, and their differences would overflow to
    // infinity.
    if (!used) return;
    centreX = (minX + maxX) * 0.5f;
    centreY = (minY + maxY) * 0.5f;
    centreZ = (minZ + maxZ) * 0.5f;
    const float dx = maxX - minX, dy = maxY - minY, dz = maxZ - minZ;
    radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
}

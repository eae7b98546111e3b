// GFXTerrainChunk: growing a section's layer and water records vertex by vertex.
#include "map/gfx_terrain_chunk.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t SubCell(int32_t i, int32_t j) {
    return static_cast<uint8_t>(std::clamp(j, 0, 15) * 16 + std::clamp(i, 0, 15));
}

} // namespace

void GFXTerrainChunk::AddTile(int32_t i, int32_t j, int32_t c, int32_t r, float height) {
    const float x = static_cast<float>(32 * c), y = static_cast<float>(32 * r);
    if (!used) {
        minX = maxX = x;
        minY = maxY = y;
        minZ = maxZ = height;
        used = true;
    } else {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        minZ = std::min(minZ, height), maxZ = std::max(maxZ, height);
    }
    lowestSubCell = std::min(lowestSubCell, SubCell(i - 1, j - 1));
    highestSubCell = std::max(highestSubCell, SubCell(i + 1, j + 1));
}

void GFXTerrainChunk::AddLayerTile(uint8_t weight, int32_t i, int32_t j, int32_t c, int32_t r, float height) {
    if (weight == 0) return;
    AddTile(i, j, c, r, height);
    if (weight < 255) fullCover = false;
}

void GFXTerrainChunk::Finish() {
    if (!used) return;
    centreX = (minX + maxX) * 0.5f;
    centreY = (minY + maxY) * 0.5f;
    centreZ = (minZ + maxZ) * 0.5f;
    const float dx = maxX - minX, dy = maxY - minY, dz = maxZ - minZ;
    radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
}

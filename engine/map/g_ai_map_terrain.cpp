// GAIMap: the terrain queries (grid elevation, ground, standing level, water, splatter) and writers.
#include "map/g_ai_map.h"

#include "path/gpathmap.h"
#include "stx/float_remainder.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>

size_t GAIMap::ClampedVertexIndex(int32_t x, int32_t y) const {
    return VertexIndex(std::clamp(x, 0, static_cast<int32_t>(width_)),
                       std::clamp(y, 0, static_cast<int32_t>(height_)));
}

int16_t GAIMap::GetElevation(int32_t x, int32_t y) const {
    return elevation_[ClampedVertexIndex(x, y)];
}

float GAIMap::GetGroundLevel(float x, float y) const {
    // The cell of a negative coordinate is found by an arithmetic shift of the truncated value, so
    // -1.5 gives cell -1 (clamped to the edge) with a negative remainder: the edge continues flat.
    const int32_t cx = stx::saturate_cast<int32_t>(x) >> 5, cy = stx::saturate_cast<int32_t>(y) >> 5;
    const float fx = stx::RemainderBy32(x), fy = stx::RemainderBy32(y);
    const float h00 = GetElevation(cx, cy), h11 = GetElevation(cx + 1, cy + 1);
    if (fx > fy) {
        const float h10 = GetElevation(cx + 1, cy);
        return h00 - ((h00 - h10) * fx + (h10 - h11) * fy) / 32.0f;
    }
    const float h01 = GetElevation(cx, cy + 1);
    return h00 - ((h00 - h01) * fy + (h01 - h11) * fx) / 32.0f;
}

float GAIMap::GetStandingLevel(const GMapLocation& location) const {
    const float ground = GetGroundLevel(location.x, location.y);
    uint32_t owner = 0;
    const float walk = pathMap_->get_ground_level(location.x, location.y, location.walkLevel, owner);
    if (std::isnan(walk)) return ground;
    return ground > walk ? ground : walk;
}

void GAIMap::GetWater(int32_t x, int32_t y, GWaterRecord& out) const {
    out = water_[ClampedVertexIndex(x, y)];
}

uint8_t GAIMap::GetSplatter(int32_t x, int32_t y, uint32_t layer) const {
    if (layer >= SplatterLayerCount || !LayerPainted(layer)) return 0;
    return SplatterLayer(layer)[ClampedVertexIndex(x, y)];
}

// Each writer makes the vertex buffer first (see TerrainVertexBuffer), so the vertices keep showing
// the grids of each block's last build until the block is rebuilt.
void GAIMap::SetElevation(int32_t x, int32_t y, int16_t elevation) {
    if (!OnGrid(x, y)) return;
    TerrainVertexBuffer();
    elevation_[VertexIndex(x, y)] = elevation;
}

void GAIMap::SetWater(int32_t x, int32_t y, const GWaterRecord& record) {
    if (!OnGrid(x, y)) return;
    TerrainVertexBuffer();
    water_[VertexIndex(x, y)] = record;
}

void GAIMap::SetSplatter(int32_t x, int32_t y, uint32_t layer, uint8_t weight) {
    if (layer >= SplatterLayerCount || !OnGrid(x, y)) return;
    TerrainVertexBuffer();
    // A layer that holds only zeros stays untouched until a weight is painted into it.
    if (weight == 0 && !LayerPainted(layer)) return;
    paintedLayers_ |= 1u << layer;
    splatter_[size_t{layer} * vertexCount_ + VertexIndex(x, y)] = weight;
}

// The map's path-map refresh: queued regions reset, the terrain and the objects stamped in again,
// rebuilt a few per step.
#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "path/gpathmap.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Terrain-cell size and path cells per terrain cell along a side.
constexpr float TerrainCellUnits = 32.0f;
constexpr int32_t PathCellsPerTerrainCell = 4;
constexpr float ObjectCellUnits = 512.0f;
// Slopes a unit still walks: the rise along a path cell's side and along its diagonal.
constexpr int32_t MaxSideRise = 13;
constexpr int32_t MaxDiagonalRise = 18;
// The line under the water surface below which the ground counts as the bottom of the water.
constexpr int32_t WaterLineDepth = 10;

int32_t CellOf(float coordinate, float cellUnits, int32_t lastCell) {
    return std::clamp(stx::saturate_cast<int32_t>(coordinate / cellUnits), 0, lastCell);
}

bool Overlaps(const GBounds2& box, const path_world_rect& region) {
    return box[0] <= region.max_x && region.min_x <= box[2] && box[1] <= region.max_y &&
           region.min_y <= box[3];
}

} // namespace

void GAIMap::UpdatePathMap(bool moveUnits) {
    if (!pathMap_) return;
    const int32_t limit =
        engine_settings.exists()
            ? static_cast<int32_t>(std::min<uint32_t>(engine_settings->pathMapUpdatesPerStep, INT32_MAX))
            : 1;
    pathMap_->apply_queued_changes(
        limit,
        [this](gpathmap& pathMap, const path_world_rect& region) {
            StampTerrainIntoPathMap(pathMap, region);
            if (cells_.empty()) return;
            // One cell before the region to two after it: an object's footprint may reach past its cell.
            const int32_t lastColumn = static_cast<int32_t>(blocksAcross_) - 1;
            const int32_t lastRow = static_cast<int32_t>(blocksDown_) - 1;
            const int32_t x0 = std::max(CellOf(region.min_x, ObjectCellUnits, lastColumn) - 1, 0);
            const int32_t y0 = std::max(CellOf(region.min_y, ObjectCellUnits, lastRow) - 1, 0);
            const int32_t x1 =
                std::min(CellOf(region.max_x, ObjectCellUnits, lastColumn) + 2, lastColumn + 1);
            const int32_t y1 = std::min(CellOf(region.max_y, ObjectCellUnits, lastRow) + 2, lastRow + 1);
            auto forEachCell = [&](auto&& f) {
                for (int32_t row = y0; row < y1; ++row)
                    for (int32_t column = x0; column < x1; ++column) {
                        GMapCell& cell = cells_[static_cast<size_t>(row) * blocksAcross_ + column];
                        if (Overlaps(cell.bounds, region)) f(cell);
                    }
            };
            forEachCell([&](GMapCell& cell) { cell.StampWalkMeshes(pathMap); });
            forEachCell([&](GMapCell& cell) { cell.StampCollisions(pathMap); });
        },
        [this, moveUnits](gpathmap&, const path_world_rect& region) {
            // Creatures the rebuilt region no longer fits move to the nearest free place.
            if (moveUnits) RelocateStuckCreatures(region.min_x, region.min_y, region.max_x, region.max_y);
        });
}

void GAIMap::StampTerrainIntoPathMap(gpathmap& pathMap, const path_world_rect& region) const {
    if (width_ == 0 || height_ == 0) return;
    const int32_t lastX = static_cast<int32_t>(width_) - 1, lastY = static_cast<int32_t>(height_) - 1;
    const int32_t x0 = CellOf(region.min_x, TerrainCellUnits, lastX);
    const int32_t y0 = CellOf(region.min_y, TerrainCellUnits, lastY);
    const int32_t x1 = CellOf(region.max_x, TerrainCellUnits, lastX);
    const int32_t y1 = CellOf(region.max_y, TerrainCellUnits, lastY);
    cpathmap_grid& ground = pathMap.grid(0);
    constexpr int32_t n = PathCellsPerTerrainCell;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t h00 = GetElevation(x, y), h10 = GetElevation(x + 1, y);
            const int32_t h01 = GetElevation(x, y + 1), h11 = GetElevation(x + 1, y + 1);
            const int32_t waterLine = water_[VertexIndex(x, y)].surface - WaterLineDepth;
            // Corner heights on the two triangles of the cell, in quarters of a terrain cell.
            int32_t corner[n + 1][n + 1];
            for (int32_t j = 0; j <= n; ++j)
                for (int32_t i = 0; i <= n; ++i)
                    corner[j][i] = i > j ? (4 * h00 + (h10 - h00) * i + (h11 - h10) * j) / 4
                                         : (4 * h00 + (h01 - h00) * j + (h11 - h01) * i) / 4;
            for (int32_t j = 0; j < n; ++j) {
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t a = corner[j][i], b = corner[j][i + 1];
                    const int32_t c = corner[j + 1][i], d = corner[j + 1][i + 1];
                    const int32_t lo = std::min({a, b, c, d}), hi = std::max({a, b, c, d});
                    const bool acrossWaterLine = lo <= waterLine && waterLine < hi;
                    const bool steep = std::abs(a - b) > MaxSideRise || std::abs(c - d) > MaxSideRise ||
                                       std::abs(a - c) > MaxSideRise || std::abs(b - d) > MaxSideRise ||
                                       std::abs(a - d) > MaxDiagonalRise || std::abs(b - c) > MaxDiagonalRise;
                    if (acrossWaterLine || (hi >= waterLine && steep))
                        ground.set(static_cast<uint32_t>(x * n + i), static_cast<uint32_t>(y * n + j), 0);
                }
            }
        }
    }
}

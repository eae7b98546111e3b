// The nearest resource drop-off: cells searched ring by ring outward from the searcher's cell.
#include "map/g_map_searches.h"

#include "map/g_map_object_grid.h"
#include "map/g_map_search_range.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t ResourceCount = 16;
constexpr float NoDropOffDistance = 1e9f;

// Calls f(column, row) for the cells of ring k around (cx, cy) that lie in the grid: the right column
// upward, the top row leftward, the left column downward, the bottom row rightward, each side
// stopping one cell before the next side's corner.
template <class F>
void ForEachRingCell(int64_t cx, int64_t cy, int64_t k, int64_t across, int64_t down, F&& f) {
    const int64_t right = cx + k, left = cx - k, top = cy + k, bottom = cy - k;
    if (right >= 0 && right < across)
        for (int64_t row = std::max<int64_t>(bottom, 0); row <= std::min(top - 1, down - 1); ++row)
            f(right, row);
    if (top >= 0 && top < down)
        for (int64_t column = std::min(right, across - 1); column >= std::max<int64_t>(left + 1, 0); --column)
            f(column, top);
    if (left >= 0 && left < across)
        for (int64_t row = std::min(top, down - 1); row >= std::max<int64_t>(bottom + 1, 0); --row)
            f(left, row);
    if (bottom >= 0 && bottom < down)
        for (int64_t column = std::max<int64_t>(left, 0); column <= std::min(right - 1, across - 1); ++column)
            f(column, bottom);
}

} // namespace

GMapObjectBase* GMapSearches::FindNearestDropOff(int32_t player, int32_t resource, float x, float y,
                                                 float radius) {
    const std::vector<GMapCell>& cells = Grid().cells_;
    GUnitServices* services = UnitServices();
    if (!services || cells.empty() || resource < 0 || static_cast<uint32_t>(resource) >= ResourceCount)
        return nullptr;
    if (std::isnan(x) || std::isnan(y) || std::isnan(radius)) return nullptr;
    const bool limited = radius >= 0.0f;
    GMapObjectBase* best = nullptr;
    float bestDistance = NoDropOffDistance;

    auto searchList = [&](const GMapCellList& list) {
        if (!list.head || (limited && !CircleTouchesBox(list.bounds, x, y, radius))) return;
        for (GMapObjectBase* object = list.head; object; object = object->NextInCell) {
            if (!services->IsResourceDropOff(*object->Template, static_cast<uint32_t>(resource))) continue;
            const float dx = x - object->x, dy = y - object->y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (limited && !(d < radius)) continue;
            if (d < bestDistance) {
                best = object;
                bestDistance = d;
            }
        }
    };
    const int64_t across = Grid().blocksAcross_, down = Grid().blocksDown_;
    auto searchCell = [&](int64_t column, int64_t row) {
        const GMapCell& cell = cells[static_cast<size_t>(row * across + column)];
        if (player >= 0) {
            if (static_cast<uint32_t>(player) >= MapCellPlayerCount) return;
            const GMapCellPlayerLists& lists = cell.players[static_cast<size_t>(player)];
            searchList(lists.BIs);
            searchList(lists.buildings);
            searchList(lists.creatures);
            return;
        }
        for (const GMapCellPlayerLists& lists : cell.players)
            searchList(lists.BIs);
        for (const GMapCellPlayerLists& lists : cell.players)
            searchList(lists.buildings);
        for (const GMapCellPlayerLists& lists : cell.players)
            searchList(lists.creatures);
    };

    const int64_t cx = CellCoordinate(x), cy = CellCoordinate(y);
    int64_t limit = 1 + std::max({cx, cy, across - cx - 1, down - cy - 1});
    if (radius > 0.0f) {
        const int64_t reach =
            1 + std::max({cy - CellCoordinate(y - radius), CellCoordinate(y + radius) - cy,
                          cx - CellCoordinate(x - radius), CellCoordinate(x + radius) - cx});
        limit = std::min(limit, reach);
    }
    if (cx >= 0 && cx < across && cy >= 0 && cy < down) searchCell(cx, cy);
    // Rings that miss the grid hold nothing: a centre far off the map starts at the first ring that
    // reaches the grid, so a huge coordinate costs no more than the grid's own rings.
    const int64_t firstRing = std::max({int64_t{1}, cx - (across - 1), -cx, cy - (down - 1), -cy});
    for (int64_t k = firstRing; k < limit && !best; ++k)
        ForEachRingCell(cx, cy, k, across, down, searchCell);
    return best;
}

// The creature neighbour index: building it from the cells' creature lists, keeping it in step, and
// the search.
#include "map/g_creature_neighbour_index.h"

#include "map/g_map_cell_points.h"
#include "map/g_map_object_grid.h"
#include "map/g_map_search_range.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"

#include <algorithm>

namespace {

uint64_t OrderKey(uint32_t cell, uint32_t player, uint32_t place) {
    return uint64_t{cell} << 36 | uint64_t{player} << 32 | place;
}

} // namespace

void GCreatureNeighbourIndex::Rebuild(GMapObjectGrid& map, GUnitServices& services) {
    squares_.SetUp(map.WorldWidth(), map.WorldHeight());
    byId_.clear();
    const uint32_t cellsAcross = map.CellsAcross();
    const uint32_t cellCount = cellsAcross * map.CellsDown();
    cellLinks_.assign(cellCount, 0);
    std::vector<Entry>& entries = squares_.Entries();
    for (uint32_t i = 0; i < cellCount; ++i) {
        GMapCell& cell = map.CellByIndex(i);
        cellLinks_[i] = cell.creatureLinks;
        for (uint32_t p = 0; p < MapCellPlayerCount; ++p) {
            uint32_t place = 0;
            for (GMapObjectBase* object : CellCreatures(cell, p)) {
                const std::array<float, 2> end = services.PositionEnd(*object);
                const int32_t entry = static_cast<int32_t>(entries.size());
                entries.push_back({object, OrderKey(i, p, place++), static_cast<int32_t>(i % cellsAcross),
                                   static_cast<int32_t>(i / cellsAcross), i, p, 0, -1, -1});
                squares_.Link(entry, squares_.SquareOf(end[0], end[1]));
                byId_.assign(object->ID, static_cast<uint32_t>(entry));
                squares_.Widen(services.CollisionRadius(*object));
            }
        }
    }
    built_ = true;
}

bool GCreatureNeighbourIndex::CellsChanged(const GMapObjectGrid& map, int32_t x0, int32_t x1, int32_t y0,
                                           int32_t y1) const {
    const uint32_t across = map.CellsAcross();
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t column = x0; column < x1; ++column) {
            const uint32_t i = static_cast<uint32_t>(row) * across + static_cast<uint32_t>(column);
            if (map.Cells()[i].creatureLinks != cellLinks_[i]) return true;
        }
    return false;
}

void GCreatureNeighbourIndex::Refile(const GMapObjectBase& creature, GUnitServices& services) {
    if (!built_) return;
    const uint32_t slot = byId_.find(creature.ID);
    if (slot == stx::id_slot_table::no_slot) return;
    const int32_t entry = static_cast<int32_t>(slot);
    if (squares_.At(entry).object != &creature) return;
    const std::array<float, 2> end = services.PositionEnd(creature);
    const int32_t square = squares_.SquareOf(end[0], end[1]);
    squares_.Widen(services.CollisionRadius(creature));
    if (square == squares_.At(entry).square) return;
    squares_.Unlink(entry);
    squares_.Link(entry, square);
}

void GCreatureNeighbourIndex::Collect(GMapObjectGrid& map, GUnitServices& services,
                                      const GMapObjectBase& asking, float x, float y, int32_t walkLevel,
                                      float radius, GNeighbourWanted wanted,
                                      std::vector<GCreatureNeighbour>& out) {
    out.clear();
    const GCellRange range = MarginRangeOfCircle(x, y, radius, map.CellsAcross(), map.CellsDown());
    if (range.IsEmpty()) return;
    if (!built_ || cellLinks_.size() != map.Cells().size() ||
        CellsChanged(map, range.x0, range.x1, range.y0, range.y1))
        Rebuild(map, services);
    const std::vector<GMapCell>& cells = map.Cells();
    squares_.AnyInReach(x, y, radius, [&](const Entry& e) {
        // An entry of a cell outside the range may be out of date: it is not looked into.
        if (e.column < range.x0 || e.column >= range.x1 || e.row < range.y0 || e.row >= range.y1)
            return false;
        if (!ListTouchesCircle(cells[e.cell].players[e.player].creatures, x, y, radius)) return false;
        GMapObjectBase* candidate = e.object;
        if (candidate == &asking || (wanted && !wanted(*candidate)) || candidate->MapLevel != walkLevel)
            return false;
        const float reach = services.CollisionRadius(*candidate) + radius;
        const std::array<float, 2> end = services.PositionEnd(*candidate);
        const float dx = x - end[0], dy = y - end[1];
        const float d2 = dx * dx + dy * dy;
        if (reach * reach > d2) out.push_back({e.order, d2, candidate});
        return false;
    });
    std::sort(out.begin(), out.end(),
              [](const GCreatureNeighbour& a, const GCreatureNeighbour& b) { return a.order < b.order; });
}

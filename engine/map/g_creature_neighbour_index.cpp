// The creature neighbour index: building it from the cells' creature lists, keeping it in step, and
// the search.
#include "map/g_creature_neighbour_index.h"

#include "map/g_ai_map.h"
#include "map/g_map_search_range.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"

#include <algorithm>
#include <cmath>

namespace {

// Squares per side at most; a larger map takes larger squares.
constexpr int32_t MaxSquaresPerSide = 2048;

uint64_t OrderKey(uint32_t cell, uint32_t player, uint32_t place) {
    return uint64_t{cell} << 36 | uint64_t{player} << 32 | place;
}

} // namespace

int32_t GCreatureNeighbourIndex::SquareCoordinate(float v, int32_t count) const {
    // NaN and anything below the map file into the first square, anything past it into the last:
    // the same clamping for filing and for searching keeps every creature findable.
    const float q = v * inverse_;
    if (!(q > 0.0f)) return 0;
    if (q >= static_cast<float>(count)) return count - 1;
    return std::min(static_cast<int32_t>(q), count - 1);
}

int32_t GCreatureNeighbourIndex::SquareOf(float x, float y) const {
    return SquareCoordinate(y, down_) * across_ + SquareCoordinate(x, across_);
}

void GCreatureNeighbourIndex::Link(int32_t entry, int32_t square) {
    Entry& e = entries_[static_cast<size_t>(entry)];
    e.square = square;
    e.prev = -1;
    e.next = heads_[static_cast<size_t>(square)];
    if (e.next >= 0) entries_[static_cast<size_t>(e.next)].prev = entry;
    heads_[static_cast<size_t>(square)] = entry;
}

void GCreatureNeighbourIndex::Unlink(int32_t entry) {
    Entry& e = entries_[static_cast<size_t>(entry)];
    if (e.prev >= 0)
        entries_[static_cast<size_t>(e.prev)].next = e.next;
    else
        heads_[static_cast<size_t>(e.square)] = e.next;
    if (e.next >= 0) entries_[static_cast<size_t>(e.next)].prev = e.prev;
}

void GCreatureNeighbourIndex::Rebuild(GAIMap& map, GUnitServices& services) {
    const float width = std::max(map.WorldWidth(), SquareSize);
    const float height = std::max(map.WorldHeight(), SquareSize);
    const float side = std::max({SquareSize, width / MaxSquaresPerSide, height / MaxSquaresPerSide});
    inverse_ = 1.0f / side;
    across_ = std::max(1, static_cast<int32_t>(std::ceil(width * inverse_)));
    down_ = std::max(1, static_cast<int32_t>(std::ceil(height * inverse_)));
    heads_.assign(static_cast<size_t>(across_) * static_cast<size_t>(down_), -1);
    entries_.clear();
    byId_.clear();
    maxRadius_ = 0.0f;
    const uint32_t cellsAcross = map.CellsAcross();
    const uint32_t cellCount = cellsAcross * map.CellsDown();
    cellLinks_.assign(cellCount, 0);
    for (uint32_t i = 0; i < cellCount; ++i) {
        const GMapCell& cell = map.CellByIndex(i);
        cellLinks_[i] = cell.creatureLinks;
        for (uint32_t p = 0; p < MapCellPlayerCount; ++p) {
            uint32_t place = 0;
            for (GMapObjectBase* object = cell.players[p].creatures.head; object;
                 object = object->NextInCell) {
                const std::array<float, 2> end = services.PositionEnd(*object);
                const int32_t entry = static_cast<int32_t>(entries_.size());
                entries_.push_back({object, OrderKey(i, p, place++), static_cast<int32_t>(i % cellsAcross),
                                    static_cast<int32_t>(i / cellsAcross), i, p, 0, -1, -1});
                Link(entry, SquareOf(end[0], end[1]));
                byId_.assign(object->ID, static_cast<uint32_t>(entry));
                maxRadius_ = std::max(maxRadius_, services.CollisionRadius(*object));
            }
        }
    }
    built_ = true;
}

bool GCreatureNeighbourIndex::CellsChanged(const GAIMap& map, int32_t x0, int32_t x1, int32_t y0,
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
    if (entries_[slot].object != &creature) return;
    const std::array<float, 2> end = services.PositionEnd(creature);
    const int32_t square = SquareOf(end[0], end[1]);
    maxRadius_ = std::max(maxRadius_, services.CollisionRadius(creature));
    if (square == entries_[slot].square) return;
    Unlink(entry);
    Link(entry, square);
}

void GCreatureNeighbourIndex::Collect(GAIMap& map, GUnitServices& services, const GMapObjectBase& asking,
                                      float x, float y, int32_t walkLevel, float radius,
                                      std::vector<GCreatureNeighbour>& out) {
    out.clear();
    const GCellRange range = MarginRangeOfCircle(x, y, radius, map.CellsAcross(), map.CellsDown());
    if (range.IsEmpty()) return;
    if (!built_ || cellLinks_.size() != map.Cells().size() ||
        CellsChanged(map, range.x0, range.x1, range.y0, range.y1))
        Rebuild(map, services);
    // Whatever a candidate's radius, |its radius + radius| stays within this; the margin covers the
    // rounding of the squared test.
    float extent = std::fabs(radius) + maxRadius_;
    extent += extent * (1.0f / 1024.0f) + 1.0f;
    const int32_t sx0 = SquareCoordinate(x - extent, across_), sx1 = SquareCoordinate(x + extent, across_);
    const int32_t sy0 = SquareCoordinate(y - extent, down_), sy1 = SquareCoordinate(y + extent, down_);
    const std::vector<GMapCell>& cells = map.Cells();
    for (int32_t sy = sy0; sy <= sy1; ++sy)
        for (int32_t sx = sx0; sx <= sx1; ++sx)
            for (int32_t k =
                     heads_[static_cast<size_t>(sy) * static_cast<size_t>(across_) + static_cast<size_t>(sx)];
                 k >= 0;) {
                const Entry& e = entries_[static_cast<size_t>(k)];
                k = e.next;
                // An entry of a cell outside the range may be out of date: it is not looked into.
                if (e.column < range.x0 || e.column >= range.x1 || e.row < range.y0 || e.row >= range.y1)
                    continue;
                if (!ListTouchesCircle(cells[e.cell].players[e.player].creatures, x, y, radius)) continue;
                GMapObjectBase* candidate = e.object;
                if (candidate == &asking || candidate->MapLevel != walkLevel) continue;
                const float reach = services.CollisionRadius(*candidate) + radius;
                const std::array<float, 2> end = services.PositionEnd(*candidate);
                const float dx = x - end[0], dy = y - end[1];
                const float d2 = dx * dx + dy * dy;
                if (reach * reach > d2) out.push_back({e.order, d2, candidate});
            }
    std::sort(out.begin(), out.end(),
              [](const GCreatureNeighbour& a, const GCreatureNeighbour& b) { return a.order < b.order; });
}

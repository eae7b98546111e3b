// The creature neighbour index: filing the cells' creature lists cell by cell, keeping the entries in
// step, and the search.
#include "map/g_creature_neighbour_index.h"

#include "map/g_map_cell_points.h"
#include "map/g_map_object_grid.h"
#include "map/g_map_search_range.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Squares of half the usual side: a neighbour search's reach (a creature's following distance plus
// the largest collision radius, some 20 units) then reads about two thirds as many entries.
constexpr float SquareSide = 16.0f;

// The walk order: 24 bits of cell, 4 of player and 28 of place in the list, above the byte of the
// creature's marks, which never decides an order (no two entries of the walk share the rest).
constexpr uint64_t MarksOfOrder = 0xffu;

uint64_t OrderKey(uint32_t cell, uint32_t player, uint32_t place, uint8_t marks) {
    return uint64_t{cell} << 40 | uint64_t{player} << 36 | uint64_t{place} << 8 | marks;
}
uint32_t CellOf(uint64_t order) {
    return static_cast<uint32_t>(order >> 40);
}
uint32_t PlayerOf(uint64_t order) {
    return static_cast<uint32_t>(order >> 36) & 0xfu;
}
// The cell and the player: one creature list.
uint64_t ListOf(uint64_t order) {
    return order >> 36;
}

// The group of a record by its marks (none, moving, both, fighting in place), so that the records
// bearing either mark lie side by side in a square's run.
static_assert(GNeighbourMarks::Moving == 1 && GNeighbourMarks::FightsInPlace == 2);
constexpr size_t MarkedGroups[4] = {0, 1, 3, 2};
size_t GroupOf(uint64_t order) {
    return MarkedGroups[order & 3u];
}
// The groups [first, last) bearing one of the marks wanted, as laid out above; every group when none
// are wanted.
constexpr size_t FirstWanted[4] = {0, 1, 2, 1};
constexpr size_t LastWanted[4] = {4, 3, 4, 4};

} // namespace

void GCreatureNeighbourIndex::Rebuild(GMapObjectGrid& map, GUnitServices& services) {
    squares_.SetUp(map.WorldWidth(), map.WorldHeight(), SquareSide);
    entryCount_ = 0;
    freeEntries_.clear();
    const uint32_t cellCount = static_cast<uint32_t>(map.Cells().size());
    cellLinks_.assign(cellCount, 0);
    cellEntries_.resize(cellCount);
    for (std::vector<int32_t>& entries : cellEntries_)
        entries.clear();
    for (uint32_t i = 0; i < cellCount; ++i)
        FileCell(map, services, i);
    built_ = true;
    radiiChecked_ = true;
}

void GCreatureNeighbourIndex::FileCell(GMapObjectGrid& map, GUnitServices& services, uint32_t i) {
    GMapCell& cell = map.CellByIndex(i);
    cellLinks_[i] = cell.creatureLinks;
    std::vector<int32_t>& mine = cellEntries_[i];
    const uint32_t across = map.CellsAcross();
    for (uint32_t p = 0; p < MapCellPlayerCount; ++p) {
        uint32_t place = 0;
        for (GMapObjectBase* object : CellCreatures(cell, p)) {
            int32_t entry;
            if (freeEntries_.empty()) {
                entry = entryCount_++;
            } else {
                entry = freeEntries_.back();
                freeEntries_.pop_back();
            }
            const std::array<float, 2> end = services.PositionEnd(*object);
            const uint64_t order = OrderKey(i, p, place++, object->NeighbourMarks());
            squares_.Add(squares_.SquareOf(end[0], end[1]),
                         {end[0], end[1], static_cast<uint16_t>(i % across),
                          static_cast<uint16_t>(i / across), entry, order, object},
                         GroupOf(order));
            if (int32_t* const holder = object->NeighbourEntryHolder()) *holder = entry;
            squares_.Widen(std::fabs(services.CollisionRadius(*object)));
            mine.push_back(entry);
        }
    }
}

void GCreatureNeighbourIndex::RefileCell(GMapObjectGrid& map, GUnitServices& services, uint32_t i) {
    std::vector<int32_t>& mine = cellEntries_[i];
    // The creatures are not read: some may be gone. A creature that moved on keeps the entry of its new
    // cell, and one whose entry is given again to another finds it naming that one.
    for (const int32_t entry : mine) {
        squares_.Remove(entry);
        freeEntries_.push_back(entry);
    }
    mine.clear();
    FileCell(map, services, i);
}

void GCreatureNeighbourIndex::RefileChangedCells(GMapObjectGrid& map, GUnitServices& services, int32_t x0,
                                                 int32_t x1, int32_t y0, int32_t y1) {
    const uint32_t across = map.CellsAcross();
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t column = x0; column < x1; ++column) {
            const uint32_t i = static_cast<uint32_t>(row) * across + static_cast<uint32_t>(column);
            if (map.Cells()[i].creatureLinks != cellLinks_[i]) RefileCell(map, services, i);
        }
}

void GCreatureNeighbourIndex::CheckRadii(const GMapObjectGrid& map, GUnitServices& services) {
    // A changed cell's entries may name deleted creatures; it widens the radius again when it is filed.
    float largest = 0.0f;
    for (size_t i = 0; i < cellEntries_.size(); ++i) {
        if (map.Cells()[i].creatureLinks != cellLinks_[i]) continue;
        for (const int32_t entry : cellEntries_[i])
            largest = std::max(largest, std::fabs(services.CollisionRadius(*squares_.At(entry).object)));
    }
    squares_.SetMaxRadius(largest);
    radiiChecked_ = true;
    squares_.LayOut();
}

GCreatureNeighbourIndex::Slot* GCreatureNeighbourIndex::FiledSlot(const GMapObjectBase& creature) {
    // The entry the creature was last filed under is its own while it is filed and names it: an entry
    // is given again only when its cell is filed again, which gives the creature a new one if it is
    // still listed there.
    const int32_t* const holder = creature.NeighbourEntryHolder();
    if (!built_ || !holder) return nullptr;
    const int32_t entry = *holder;
    if (entry < 0 || !squares_.IsFiled(entry)) return nullptr;
    Slot& at = squares_.At(entry);
    return at.object == &creature ? &at : nullptr;
}

void GCreatureNeighbourIndex::Refile(const GMapObjectBase& creature, GUnitServices& services) {
    Slot* const filed = FiledSlot(creature);
    if (!filed) return;
    Slot& at = *filed;
    const int32_t entry = at.entry;
    const std::array<float, 2> end = services.PositionEnd(creature);
    at.x = end[0];
    at.y = end[1];
    squares_.Widen(std::fabs(services.CollisionRadius(creature)));
    const int32_t square = squares_.SquareOf(end[0], end[1]);
    if (square != squares_.SquareOfEntry(entry)) squares_.Move(entry, square);
}

void GCreatureNeighbourIndex::Remark(const GMapObjectBase& creature) {
    Slot* const at = FiledSlot(creature);
    if (!at) return;
    at->order = (at->order & ~MarksOfOrder) | creature.NeighbourMarks();
    if (GroupOf(at->order) != squares_.GroupOfEntry(at->entry))
        squares_.Regroup(at->entry, GroupOf(at->order));
}

void GCreatureNeighbourIndex::CheckMarks([[maybe_unused]] const GMapObjectGrid& map,
                                         [[maybe_unused]] int32_t x0, [[maybe_unused]] int32_t x1,
                                         [[maybe_unused]] int32_t y0, [[maybe_unused]] int32_t y1) const {
#ifndef NDEBUG
    // The cells of the range were filed again if their lists changed, so their entries name live
    // creatures.
    const uint32_t across = map.CellsAcross();
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t column = x0; column < x1; ++column)
            for (const int32_t entry :
                 cellEntries_[static_cast<size_t>(row) * across + static_cast<uint32_t>(column)]) {
                const Slot& at = squares_.At(entry);
                if ((at.order & MarksOfOrder) != at.object->NeighbourMarks()) {
                    std::fprintf(stderr, "stale neighbour marks of object %u\n", at.object->ID);
                    std::abort();
                }
            }
#endif
}

void GCreatureNeighbourIndex::Collect(GMapObjectGrid& map, GUnitServices& services,
                                      const GMapObjectBase& asking, float x, float y, int32_t walkLevel,
                                      float radius, GNeighbourWanted wanted,
                                      std::vector<GCreatureNeighbour>& out) {
    out.clear();
    const std::vector<GMapCell>& cells = map.Cells();
    if (cells.size() != size_t{map.CellsAcross()} * map.CellsDown()) return;
    const GCellRange range = MarginRangeOfCircle(x, y, radius, map.CellsAcross(), map.CellsDown());
    if (range.IsEmpty()) return;
    if (!built_ || cellLinks_.size() != cells.size())
        Rebuild(map, services);
    else if (!radiiChecked_)
        CheckRadii(map, services);
    RefileChangedCells(map, services, range.x0, range.x1, range.y0, range.y1);
    CheckMarks(map, range.x0, range.x1, range.y0, range.y1);
    // No collision radius filed passes the largest, so nothing beyond this reach can be found; the
    // squared distance is the one the final test compares.
    const float bound = std::fabs(radius) + squares_.MaxRadius();
    const float bound2 = bound * bound;
    // The marks wanted, every entry passing when none are asked for: only the groups bearing them are
    // read. Marks no creature bears find nothing.
    const uint8_t marks = wanted.marks & 3u;
    if (wanted.marks != 0 && marks == 0) return;
    const size_t firstGroup = FirstWanted[marks], lastGroup = LastWanted[marks];
    // The entries of one cell's player list share its box: its test is answered once for a run of them.
    uint64_t listKey = ~uint64_t{0};
    bool listTouches = false;
    squares_.SiftInReach<64>(
        x, y, radius,
        [&](const Slot& at) {
            const float dx = x - at.x, dy = y - at.y;
            return bound2 > dx * dx + dy * dy;
        },
        [&](const Slot* const* kept, size_t count) {
            // The candidates' lines arrive together instead of one miss after another in the tests. A
            // fetch reads nothing, so an out-of-date entry's (whose creature may be gone) does no harm.
            for (size_t i = 0; i < count; ++i)
                __builtin_prefetch(kept[i]->object);
            for (size_t i = 0; i < count; ++i) {
                const Slot& at = *kept[i];
                // An entry of a cell outside the range may be out of date: it is not looked into.
                if (at.column < range.x0 || at.column >= range.x1 || at.row < range.y0 || at.row >= range.y1)
                    continue;
                if (ListOf(at.order) != listKey) {
                    listKey = ListOf(at.order);
                    listTouches = ListTouchesCircle(
                        cells[CellOf(at.order)].players[PlayerOf(at.order)].creatures, x, y, radius);
                }
                if (!listTouches) continue;
                GMapObjectBase* candidate = at.object;
                if (candidate == &asking || candidate->MapLevel != walkLevel) continue;
                const float dx = x - at.x, dy = y - at.y;
                const float d2 = dx * dx + dy * dy;
                const float reach = services.CollisionRadius(*candidate) + radius;
                if (!(reach * reach > d2)) continue;
                const uintptr_t start = reinterpret_cast<uintptr_t>(candidate);
                __builtin_prefetch(reinterpret_cast<const void*>(start + wanted.found[0]));
                __builtin_prefetch(reinterpret_cast<const void*>(start + wanted.found[1]));
                out.push_back({at.order, d2, candidate});
            }
        },
        {firstGroup, lastGroup});
    std::sort(out.begin(), out.end(),
              [](const GCreatureNeighbour& a, const GCreatureNeighbour& b) { return a.order < b.order; });
}

// The destination index: filing, moving and unfiling entries.
#include "map/g_creature_dest_index.h"

#include "map/g_ai_map.h"

#include <algorithm>

namespace {

// Squares per side at most; a larger map takes larger squares.
constexpr int32_t MaxSquaresPerSide = 2048;

} // namespace

void GCreatureDestIndex::SetUp(const GAIMap& map) {
    const float width = std::max(map.WorldWidth(), SquareSize);
    const float height = std::max(map.WorldHeight(), SquareSize);
    const float side = std::max({SquareSize, width / MaxSquaresPerSide, height / MaxSquaresPerSide});
    inverse_ = 1.0f / side;
    across_ = std::max(1, static_cast<int32_t>(std::ceil(width * inverse_)));
    down_ = std::max(1, static_cast<int32_t>(std::ceil(height * inverse_)));
    heads_.assign(static_cast<size_t>(across_) * static_cast<size_t>(down_), -1);
}

void GCreatureDestIndex::Link(int32_t entry, int32_t square) {
    Entry& e = entries_[static_cast<size_t>(entry)];
    e.square = square;
    e.prev = -1;
    e.next = heads_[static_cast<size_t>(square)];
    if (e.next >= 0) entries_[static_cast<size_t>(e.next)].prev = entry;
    heads_[static_cast<size_t>(square)] = entry;
}

void GCreatureDestIndex::Unlink(int32_t entry) {
    Entry& e = entries_[static_cast<size_t>(entry)];
    if (e.prev >= 0)
        entries_[static_cast<size_t>(e.prev)].next = e.next;
    else
        heads_[static_cast<size_t>(e.square)] = e.next;
    if (e.next >= 0) entries_[static_cast<size_t>(e.next)].prev = e.prev;
}

void GCreatureDestIndex::Refile(const GAIMap& map, GCreatureDest& destination) {
    if (!destination.cell) return Unfile(destination);
    if (heads_.empty()) SetUp(map);
    const size_t cellIndex = static_cast<size_t>(destination.cell - map.Cells().data());
    const int32_t column = static_cast<int32_t>(cellIndex % map.CellsAcross());
    const int32_t row = static_cast<int32_t>(cellIndex / map.CellsAcross());
    const int32_t square =
        SquareCoordinate(destination.y, down_) * across_ + SquareCoordinate(destination.x, across_);
    int32_t entry = destination.indexSlot;
    if (entry < 0) {
        if (free_ >= 0) {
            entry = free_;
            free_ = entries_[static_cast<size_t>(entry)].next;
        } else {
            entry = static_cast<int32_t>(entries_.size());
            entries_.emplace_back();
        }
        destination.indexSlot = entry;
    } else {
        Unlink(entry);
    }
    Entry& e = entries_[static_cast<size_t>(entry)];
    e.destination = &destination;
    e.column = column;
    e.row = row;
    e.level = destination.walkLevel;
    maxRadius_ = std::max(maxRadius_, std::fabs(destination.radius));
    Link(entry, square);
}

void GCreatureDestIndex::Unfile(GCreatureDest& destination) {
    const int32_t entry = destination.indexSlot;
    if (entry < 0) return;
    Unlink(entry);
    Entry& e = entries_[static_cast<size_t>(entry)];
    e.destination = nullptr;
    e.next = free_;
    free_ = entry;
    destination.indexSlot = -1;
}

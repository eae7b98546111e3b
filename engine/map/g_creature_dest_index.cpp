// The destination index: filing, moving and unfiling entries.
#include "map/g_creature_dest_index.h"

#include "map/g_ai_map.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace {

// Relaxed order is enough here: the counter only has to hand out distinct numbers and guards no
// other memory.
std::atomic<uint64_t> nextSerial{1};

} // namespace

GCreatureDestIndex::GCreatureDestIndex() : serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

void GCreatureDestIndex::Touch(int32_t square) {
    // Counting past the maximum would wrap to 0 and make new changes look older than kept stamps.
    // Instead the stamps go back to zero and the change being recorded becomes number 1.
    if (changes_ == UINT32_MAX) {
        // The count starts again under a new name, so no kept verdict outlives it.
        serial_ = nextSerial.fetch_add(1, std::memory_order_relaxed);
        changes_ = 0;
        std::fill(squareStamps_.begin(), squareStamps_.end(), Ordered(0));
        for (Entry& e : squares_.Entries())
            e.stamp = 0;
    }
    squareStamps_[static_cast<size_t>(square)] = Ordered(++changes_);
}

void GCreatureDestIndex::Touch(int32_t square, Entry& e) {
    Touch(square);
    e.stamp = changes_;
}

namespace {

// Comparing bits treats 0.0 and -0.0 as different, and a NaN as equal to itself when its bits
// match, which == would not.
bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

} // namespace

bool GCreatureDestIndex::SameAsFiled(const Entry& e, const GCreatureDest& destination, int32_t column,
                                     int32_t row) {
    return SameBits(e.x, destination.x) && SameBits(e.y, destination.y) &&
           SameBits(e.radius, destination.radius) && e.column == column && e.row == row &&
           e.level == destination.walkLevel;
}

void GCreatureDestIndex::Refile(const GAIMap& map, GCreatureDest& destination) {
    if (!destination.cell) return Unfile(destination);
    if (!squares_.IsSetUp()) {
        // The grid is sized from the map on the first filing. The padding lets a check that reads
        // four stamps from the last square stay inside the array.
        squares_.SetUp(map.WorldWidth(), map.WorldHeight());
        squareStamps_.assign(
            static_cast<size_t>(squares_.Across()) * static_cast<size_t>(squares_.Down()) + StampPadding, Ordered(0));
    }
    // The cell must be an element of the map's own cell array, as its index comes from the pointer
    // difference. On a grid 5 cells across, index 13 is column 3, row 2.
    const size_t cellIndex = static_cast<size_t>(destination.cell - map.Cells().data());
    const int32_t column = static_cast<int32_t>(cellIndex % map.CellsAcross());
    const int32_t row = static_cast<int32_t>(cellIndex / map.CellsAcross());
    const int32_t square = squares_.SquareOf(destination.x, destination.y);
    int32_t entry = destination.indexSlot;
    if (entry < 0) {
        if (free_ >= 0) {
            entry = free_;
            free_ = squares_.At(entry).next;
        } else {
            // Adding an entry may move the whole array, so the reference to the entry is only
            // taken further down, once the slot is settled.
            entry = static_cast<int32_t>(squares_.Entries().size());
            squares_.Entries().emplace_back();
        }
        destination.indexSlot = entry;
    } else {
        // A creature standing still sets its destination where it is, step after step.
        if (SameAsFiled(squares_.At(entry), destination, column, row)) return;
        // The old square is stamped too, so that a verdict relying on the destination's former
        // place sees that it left.
        squares_.Unlink(entry);
        Touch(squares_.At(entry).square);
    }
    Entry& e = squares_.At(entry);
    e.x = destination.x;
    e.y = destination.y;
    e.radius = destination.radius;
    e.destination = &destination;
    e.column = column;
    e.row = row;
    e.level = destination.walkLevel;
    // A wider largest radius widens the squares a destination reaching a ring may be filed in, beyond
    // those a kept verdict watches: the index takes a new name, so that no kept verdict outlives it.
    if (std::fabs(destination.radius) > squares_.MaxRadius())
        serial_ = nextSerial.fetch_add(1, std::memory_order_relaxed);
    squares_.Widen(std::fabs(destination.radius));
    squares_.Link(entry, square);
    Touch(square, e);
}

void GCreatureDestIndex::Unfile(GCreatureDest& destination) {
    const int32_t entry = destination.indexSlot;
    if (entry < 0) return;
    squares_.Unlink(entry);
    Entry& e = squares_.At(entry);
    // The square is stamped while the entry still names it. The null destination then marks the
    // entry as free for readers that go through the array.
    Touch(e.square, e);
    e.destination = nullptr;
    // The free entries form a stack through next, which is only free for reuse after the
    // unlinking. Freeing 4 and then 7 means the next filing takes 7.
    e.next = free_;
    free_ = entry;
    destination.indexSlot = -1;
}

void GCreatureDestIndex::RemakeBucketBounds(std::vector<GMapCell>& cells, uint32_t across) const {
    for (const Entry& e : squares_.Entries()) {
        if (!e.destination) continue;
        GCreatureDestBucket& bucket = cells[static_cast<size_t>(e.row) * across + static_cast<size_t>(e.column)]
                                          .destinations[e.level == 1 ? 1 : 0];
        // The first entry met of a marked bucket empties the box and later ones only widen it:
        // discs at x 100 with radius 10 and x 130 with radius 5 give 90 to 110, then 90 to 135.
        if (bucket.dirty == GCreatureDestBucket::Marked) {
            bucket.bounds = EmptyBounds2;
            bucket.dirty = GCreatureDestBucket::Remade;
        }
        // A bucket with no mark keeps its box. One still Remade from an earlier call grows by
        // discs it already covers, as linking, unlinking or moving would have set it back to
        // Marked.
        if (bucket.dirty == GCreatureDestBucket::Remade)
            GrowBounds(bucket.bounds, {e.x - e.radius, e.y - e.radius, e.x + e.radius, e.y + e.radius});
    }
}

// GSquareChains: a uniform grid of squares (GSquareGrid) over a map's world area, each square holding
// a chain of entries in one flat array, for the indexes that let an area search read only the squares
// its disc reaches instead of every entry of the map cells around it.
//
// Entry is the index's own record; it carries its square and the links of its chain (`square`,
// `next`, `prev`).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/g_square_grid.h"

template <class Entry> class GSquareChains : public GSquareGrid {
public:
    bool IsSetUp() const { return !heads_.empty(); }
    // Sizes the grid for a world area (GSquareGrid::SetUp); drops every entry and the largest radius.
    void SetUp(float worldWidth, float worldHeight, float least = SquareSize) {
        GSquareGrid::SetUp(worldWidth, worldHeight, least);
        heads_.assign(SquareCount(), -1);
        entries_.clear();
    }

    std::vector<Entry>& Entries() { return entries_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    Entry& At(int32_t entry) { return entries_[static_cast<size_t>(entry)]; }

    // Puts the entry at the head of the square's chain.
    void Link(int32_t entry, int32_t square) {
        Entry& e = At(entry);
        e.square = square;
        e.prev = -1;
        e.next = heads_[static_cast<size_t>(square)];
        if (e.next >= 0) At(e.next).prev = entry;
        heads_[static_cast<size_t>(square)] = entry;
    }
    // Takes the entry out of its square's chain; its own links are left for the caller to reuse.
    void Unlink(int32_t entry) {
        Entry& e = At(entry);
        if (e.prev >= 0)
            At(e.prev).next = e.next;
        else
            heads_[static_cast<size_t>(e.square)] = e.next;
        if (e.next >= 0) At(e.next).prev = e.prev;
    }
    // Lays the linked entries out again square by square (in the order of the squares), each chain in
    // its order, and drops the unlinked ones, so that a search reads neighbouring memory instead of
    // scattered records. Fills `moved` with each old entry's new number (-1 for one dropped). Finds
    // the squares from their heads among the entries, so its cost follows the entries, not the map.
    void Compact(std::vector<int32_t>& moved) {
        filled_.clear();
        for (size_t k = 0; k < entries_.size(); ++k) {
            const int32_t square = entries_[k].square;
            if (square >= 0 && static_cast<size_t>(square) < heads_.size() &&
                heads_[static_cast<size_t>(square)] == static_cast<int32_t>(k))
                filled_.push_back(square);
        }
        std::sort(filled_.begin(), filled_.end());
        moved.assign(entries_.size(), -1);
        spare_.clear();
        spare_.reserve(entries_.size());
        for (const int32_t square : filled_) {
            int32_t before = -1;
            for (int32_t k = heads_[static_cast<size_t>(square)]; k >= 0;
                 k = entries_[static_cast<size_t>(k)].next) {
                const int32_t now = static_cast<int32_t>(spare_.size());
                moved[static_cast<size_t>(k)] = now;
                spare_.push_back(entries_[static_cast<size_t>(k)]);
                Entry& e = spare_.back();
                e.prev = before;
                e.next = -1;
                if (before >= 0)
                    spare_[static_cast<size_t>(before)].next = now;
                else
                    heads_[static_cast<size_t>(square)] = now;
                before = now;
            }
        }
        entries_.swap(spare_);
    }
    int32_t Head(int32_t square) const { return heads_[static_cast<size_t>(square)]; }

    // Calls visit(entry) for every entry of the squares a disc of the radius around (x, y) can
    // overlap an entry's disc from, until a call answers true; answers whether one did.
    template <class Visit> bool AnyInReach(float x, float y, float radius, Visit&& visit) const {
        return WalkInReach(x, y, radius, [&](int32_t, const Entry& e) { return visit(e); });
    }
    // The entries AnyInReach would visit that `passes` takes, handed to take(entries, count) in
    // batches of at most Batch entry numbers, in the order AnyInReach visits them. The walk stores
    // every entry and keeps it by adding the answer to the count, so a test that passes about half
    // the entries costs no mispredicted branch each; `passes` must have no effect.
    template <size_t Batch, class Passes, class Take>
    void SiftInReach(float x, float y, float radius, Passes&& passes, Take&& take) const {
        int32_t kept[Batch];
        size_t count = 0;
        WalkInReach(x, y, radius, [&](int32_t k, const Entry& e) {
            kept[count] = k;
            count += passes(e) ? 1u : 0u;
            if (count == Batch) {
                take(static_cast<const int32_t*>(kept), count);
                count = 0;
            }
            return false;
        });
        if (count > 0) take(static_cast<const int32_t*>(kept), count);
    }

private:
    // Calls visit(entry number, entry) for every entry of the squares in reach of the disc, until a call
    // answers true; answers whether one did. The next link is read before the visit.
    template <class Visit> bool WalkInReach(float x, float y, float radius, Visit&& visit) const {
        if (heads_.empty()) return false;
        const Range r = InReach(x, y, radius);
        for (int32_t sy = r.y0; sy <= r.y1; ++sy)
            for (int32_t sx = r.x0; sx <= r.x1; ++sx)
                for (int32_t k = heads_[static_cast<size_t>(sy) * static_cast<size_t>(Across()) +
                                        static_cast<size_t>(sx)];
                     k >= 0;) {
                    const Entry& e = entries_[static_cast<size_t>(k)];
                    const int32_t at = k;
                    k = e.next;
                    if (visit(at, e)) return true;
                }
        return false;
    }

    std::vector<Entry> entries_;
    std::vector<int32_t> heads_;
    // Compact's buffers, kept so that laying out again does not allocate.
    std::vector<Entry> spare_;
    std::vector<int32_t> filled_;
};

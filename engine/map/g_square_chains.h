// GSquareChains: a uniform grid of squares (GSquareGrid) over a map's world area, each square holding
// a chain of entries in one flat array, for the indexes that let an area search read only the squares
// its disc reaches instead of every entry of the map cells around it.
//
// Entry is the index's own record; it carries its square and the links of its chain (`square`,
// `next`, `prev`).
#pragma once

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
    int32_t Head(int32_t square) const { return heads_[static_cast<size_t>(square)]; }

    // Calls visit(entry) for every entry of the squares a disc of the radius around (x, y) can
    // overlap an entry's disc from, until a call answers true; answers whether one did. The next link
    // is read before the visit.
    template <class Visit> bool AnyInReach(float x, float y, float radius, Visit&& visit) const {
        if (heads_.empty()) return false;
        const Range r = InReach(x, y, radius);
        for (int32_t sy = r.y0; sy <= r.y1; ++sy)
            for (int32_t sx = r.x0; sx <= r.x1; ++sx)
                for (int32_t k = heads_[static_cast<size_t>(sy) * static_cast<size_t>(Across()) +
                                        static_cast<size_t>(sx)];
                     k >= 0;) {
                    const Entry& e = entries_[static_cast<size_t>(k)];
                    k = e.next;
                    if (visit(e)) return true;
                }
        return false;
    }

private:
    std::vector<Entry> entries_;
    std::vector<int32_t> heads_;
};

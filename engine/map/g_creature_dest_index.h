// GCreatureDestIndex: the filed creature destinations of a map in a uniform grid of 32-unit squares
// held in flat arrays, so that the area tests read only the destinations near their disc instead of
// every destination of the 512-unit cells around it. It is kept in step as destinations are filed,
// moved and unfiled, and answers exactly as the walk over the cells' buckets did: a destination
// counts when its cell lies in the disc's cell range, its bucket's box touches the disc and the two
// discs overlap. The answer is a yes or no, so the order squares are read in does not matter.
#pragma once

#include "map/g_dest_area_memo.h"
#include "map/g_map_cell.h"
#include "map/g_map_search_range.h"
#include "map/g_ring_verdict.h"
#include "map/g_square_chains.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class GAIMap;

class GCreatureDestIndex {
public:
    GCreatureDestIndex();

    // Files the destination at its place, or moves it there; one that its cell does not hold is
    // taken out.
    void Refile(const GAIMap& map, GCreatureDest& destination);
    void Unfile(GCreatureDest& destination);

    // Remakes the box of each marked destination bucket that holds a filed entry from the entries'
    // copies of the discs, one dense array read in turn, and marks it Remade; RecalcBounds would read
    // each bucket's chain of destination records, scattered in memory. A box is the least and greatest
    // bound of its discs, so the order they are read in does not change it. A marked bucket that
    // holds no entry is left to RecalcBounds.
    void RemakeBucketBounds(std::vector<GMapCell>& cells, uint32_t across) const;

    // Whether a destination that `leftOut` does not name overlaps the disc on the walk level. The
    // caller has checked the level (0 or 1) and the disc for NaN.
    //
    // The answer is a yes or no, so any destination that counts may be tried first: the one that last
    // refused a disc near this one (a crowd refuses one place search candidate after another, and the
    // candidates of many searches around one target are refused by the same few destinations). It is
    // tested like any other, so the answer is the walk's.
    template <class LeftOut>
    bool AnyOverlaps(const std::vector<GMapCell>& cells, uint32_t across, uint32_t down, float x, float y,
                     int32_t walkLevel, float radius, LeftOut&& leftOut) const {
        GDestAreaMemo none;
        return AnyOverlaps(none, cells, across, down, x, y, walkLevel, radius, leftOut);
    }

    // The same for one of the candidates of a place search, which share `memo`: the destinations that
    // refused the search's earlier candidates (for the same walk level, radius and destinations left
    // out) are tried first, from their copies, and a destination that refuses this one is added. A
    // candidate nearby is mostly refused by one of them.
    template <class LeftOut>
    bool AnyOverlaps(GDestAreaMemo& memo, const std::vector<GMapCell>& cells, uint32_t across, uint32_t down,
                     float x, float y, int32_t walkLevel, float radius, LeftOut&& leftOut) const {
        BucketTest bucketTest{cells, across, down, x, y, walkLevel, radius};
        // Every test is a plain condition, so their order does not change the answer: the entry's own
        // copy of the disc decides most entries before the cell's bucket or the destination is read.
        // A copy in the memo passed the level and left-out tests as its destination did.
        for (const GDestAreaMemo::Disc& d : memo)
            if (Overlap(d.x, d.y, d.radius, x, y, radius) && bucketTest(d.column, d.row)) return true;
        // A filed destination that refuses the disc is kept for the search's next candidates.
        auto refuses = [&](const Entry& e) {
            if (!Overlap(e.x, e.y, e.radius, x, y, radius) || e.level != walkLevel ||
                !bucketTest(e.column, e.row) || leftOut(e.destination))
                return false;
            memo.Add({e.x, e.y, e.radius, e.column, e.row});
            return true;
        };
        const std::vector<Entry>& entries = squares_.Entries();
        uint32_t& hint = RefusedNear(x, y);
        // Only a filed entry: a free one has no destination.
        if (hint != 0 && hint - 1 < entries.size() && entries[hint - 1].destination &&
            refuses(entries[hint - 1]))
            return true;
        if (!squares_.IsSetUp()) return false;
        auto walk = [&](int32_t square) {
            for (int32_t k = squares_.Head(square); k >= 0;) {
                const Entry& e = entries[static_cast<size_t>(k)];
                if (refuses(e)) {
                    hint = static_cast<uint32_t>(k) + 1;
                    return true;
                }
                k = e.next;
            }
            return false;
        };
        // The square of the disc's centre first: the destination that refuses a place mostly stands
        // in it. It lies in the squares in reach, which are all read.
        const GSquareGrid::Range reach = squares_.InReach(x, y, radius);
        const int32_t squaresAcross = squares_.Across();
        const int32_t centre = squares_.SquareOf(x, y);
        if (walk(centre)) return true;
        for (int32_t sy = reach.y0; sy <= reach.y1; ++sy)
            for (int32_t sx = reach.x0; sx <= reach.x1; ++sx) {
                const int32_t square = sy * squaresAcross + sx;
                if (square != centre && walk(square)) return true;
            }
        return false;
    }

    // Whether every place on the ring of radius r around (x, y) on the walk level is refused to a disc
    // of `radius` by the area test, whichever direction the ring's walk starts from, for a creature
    // whose own destination is the entry `own` (-1 for none). True only when the discs of destinations
    // near the ring, each shrunk by a margin wider than the rounding of a place computed on the ring,
    // cover it: every such place then overlaps one of them, which the area test counts. The verdict is
    // kept in `kept` and used again while nothing is filed, moved or unfiled near the ring.
    //
    // Inline up to the kept verdict's check, which answers most questions; the rest is RenewedRingTaken.
    [[gnu::always_inline]] bool RingTaken(GRingVerdict& kept, const std::vector<GMapCell>& cells,
                                          uint32_t across, uint32_t down, float x, float y, int32_t walkLevel,
                                          float r, float radius, int32_t own) const {
        if (!squares_.IsSetUp()) return false;
        if (!SameRing(kept, x, y, walkLevel, r, radius) || !UnchangedSince(kept)) [[unlikely]]
            return RenewedRingTaken(kept, cells, across, down, x, y, walkLevel, r, radius, own);
        return kept.taken && !TakenByOwn(kept, own);
    }
    // What the kept ring check needs of an asker's own destination: its entry (-1 for none), the
    // entry's GRingVerdict::EntryMask (every bit for none, which no summary holds) and its disc as filed.
    struct OwnEntry {
        int32_t entry = -1;
        uint64_t mask = ~uint64_t{0};
        float x = 0.0f, y = 0.0f, radius = 0.0f;
    };
    // For the entry of an asker's own destination (-1 for none); good while nothing is filed, moved
    // or unfiled.
    OwnEntry Own(int32_t entry) const;

    // True only when RingTaken would answer "taken" from the kept verdict without renewing it, for an
    // asker whose own destination is `own`; false says nothing. Every call it makes is its last step,
    // so that a caller it is inlined into keeps nothing across a call.
    [[gnu::always_inline]] bool KeptTaken(const GRingVerdict& kept, float x, float y, int32_t walkLevel,
                                          float r, float radius, const OwnEntry& own) const {
        // A verdict of this index was judged once the index was set up.
        if (!kept.taken || !SameRing(kept, x, y, walkLevel, r, radius)) return false;
        // The tests only answer, so their order does not change the answer: most askers' bits are
        // not all in the summary, and the rest are left to a call.
        if (kept.rows == 0 || (kept.entryBits & own.mask) == own.mask) [[unlikely]]
            return KeptTakenSlowly(kept, own);
        return RowsUnchangedSince(kept);
    }

private:
    // Whether two discs overlap, as the area test reckons it.
    static bool Overlap(float ex, float ey, float eradius, float x, float y, float radius) {
        const float reach = eradius + radius;
        const float dx = x - ex, dy = y - ey;
        return reach * reach > dx * dx + dy * dy;
    }
    // The area test's conditions on an overlapping destination's cell: it lies in the tested disc's
    // cell range and its bucket's box touches the disc. The cell range is taken on the first call:
    // most destinations are decided before.
    struct BucketTest {
        const std::vector<GMapCell>& cells;
        uint32_t across, down;
        float x, y;
        int32_t walkLevel;
        float radius;
        GCellRange range{};
        int32_t centreColumn = 0, centreRow = 0;
        bool centred = false, ranged = false;

        [[gnu::always_inline]] bool operator()(int32_t column, int32_t row) {
            // The cell of the disc's centre and those next to it lie in its margin range whatever the
            // radius (not negative) and wherever the range is cut to the grid: most destinations that
            // overlap the disc are filed in one of them, and the range is worked out for the others.
            if (!centred) {
                centreColumn = radius >= 0.0f ? CellCoordinate(x) : INT32_MIN / 2;
                centreRow = CellCoordinate(y);
                centred = true;
            }
            if (column - centreColumn < -1 || column - centreColumn > 1 || row - centreRow < -1 ||
                row - centreRow > 1) {
                if (!ranged) {
                    range = MarginRangeOfCircle(x, y, radius, across, down);
                    ranged = true;
                }
                if (column < range.x0 || column >= range.x1 || row < range.y0 || row >= range.y1)
                    return false;
            }
            const GCreatureDestBucket& bucket =
                cells[static_cast<size_t>(row) * across + static_cast<size_t>(column)]
                    .destinations[static_cast<size_t>(walkLevel)];
            if (bucket.Empty()) return false;
            // A centre strictly inside the box touches it for any radius not negative; CircleTouchesBox
            // answers the rest.
            const GBounds2& box = bucket.bounds;
            if (box[0] < x && x < box[2] && box[1] < y && y < box[3] && radius >= 0.0f) return true;
            return CircleTouchesBox(box, x, y, radius);
        }
    };

    struct Entry {
        // The destination's disc as filed: a destination moves only through Refile.
        float x, y, radius;
        // The change count of its last filing, move or unfiling.
        uint32_t stamp;
        GCreatureDest* destination;
        int32_t column, row; // the object cell whose bucket holds it
        int32_t level;
        int32_t square;
        int32_t next, prev; // in the square's chain; next also chains the free entries
    };

    // Whether the entry holds the destination's disc (to the bit), cell and level as they are: filing
    // it again would change nothing but the stamps, and every kept verdict watching its square would
    // be renewed for nothing.
    static bool SameAsFiled(const Entry& e, const GCreatureDest& destination, int32_t column, int32_t row);
    // This thread's slot for the entry that last refused a disc near (x, y), as its number plus one
    // (0 for none, so the slots start out zero). The slots hold entry numbers of whichever index wrote
    // them last, so a slot is checked before it is used. Slots for 8-unit squares, hashed: nearby
    // candidates share their refusers. Any hash would answer the same; this one is inline and cheap.
    static uint32_t& RefusedNear(float x, float y) {
        static constexpr size_t Slots = 4096;
        static thread_local std::array<uint32_t, Slots> slots{};
#if defined(__SSE2__)
        // Truncated as floats of any size are, without undefined behaviour (the integer indefinite
        // value beyond int32 and for NaN).
        const uint32_t qx = static_cast<uint32_t>(_mm_cvttss_si32(_mm_set_ss(x * 0.125f)));
        const uint32_t qy = static_cast<uint32_t>(_mm_cvttss_si32(_mm_set_ss(y * 0.125f)));
#else
        // The float's bits, not a conversion to an integer, so a coordinate of any size hashes safely.
        const uint32_t qx = std::bit_cast<uint32_t>(std::floor(x * 0.125f));
        const uint32_t qy = std::bit_cast<uint32_t>(std::floor(y * 0.125f));
#endif
        uint32_t h = qx * 0x9E3779B1u ^ (qy + 0x7F4A7C15u) * 0x85EBCA77u;
        h ^= h >> 15;
        return slots[h % Slots];
    }

    // Whether the verdict names this ring and this index. A verdict of this index names a ring that
    // passed RenewedRingTaken's checks when it was judged, so a ring equal to it passes them too.
    bool SameRing(const GRingVerdict& kept, float x, float y, int32_t walkLevel, float r,
                  float radius) const {
#if defined(__SSE2__)
        // The four floats at once, compared as floats (a NaN is equal to nothing).
        const __m128 ring = _mm_loadu_ps(&kept.x);
        const bool equal = _mm_movemask_ps(_mm_cmpeq_ps(ring, _mm_setr_ps(x, y, r, radius))) == 0xF;
#else
        const bool equal = kept.x == x && kept.y == y && kept.r == r && kept.radius == radius;
#endif
        return equal && kept.index == serial_ && kept.walkLevel == walkLevel;
    }
    // Whether the destination of the asker's own entry is one of those that take the ring: the asker
    // cannot use the answer then.
    static bool TakenByOwn(const GRingVerdict& kept, int32_t own) {
        if (own < 0) return false;
        const uint64_t mask = GRingVerdict::EntryMask(own);
        return (kept.entryBits & mask) == mask && !OwnOutside(kept, own);
    }
    // Whether the entry `own` is none of the verdict's entries; out of line, as few askers need it.
    [[gnu::noinline]] static bool OwnOutside(const GRingVerdict& kept, int32_t own);
    // OwnOutside for KeptTaken, whose verdict's squares are unchanged: the entries of such a verdict
    // hold the discs they were admitted with, each reaching the ring, so an own disc too far off to
    // reach it is none of them, which the verdict's first line tells.
    [[gnu::noinline]] static bool OwnEntryOutside(const GRingVerdict& kept, const OwnEntry& own);
    // KeptTaken's end for a verdict whose watched squares are read square by square or whose
    // summary holds every bit of the asker's own entry.
    [[gnu::noinline]] bool KeptTakenSlowly(const GRingVerdict& kept, const OwnEntry& own) const;
    // RingTaken for a verdict not of this ring or whose squares changed: the ring checked, the verdict
    // renewed and the answer given from it.
    bool RenewedRingTaken(GRingVerdict& kept, const std::vector<GMapCell>& cells, uint32_t across,
                          uint32_t down, float x, float y, int32_t walkLevel, float r, float radius,
                          int32_t own) const;
    // Each square, and the entry changed, holds the change count of the last change in it.
    void Touch(int32_t square);
    void Touch(int32_t square, Entry& e);
    // Whether no square the verdict watches changed since it was made or last found unchanged.
    bool UnchangedSince(const GRingVerdict& kept) const {
        return kept.rows != 0 ? RowsUnchangedSince(kept) : UnchangedSinceSquareBySquare(kept);
    }
    // UnchangedSince for a verdict of up to four squares a row (rows not 0): a verdict mostly watches
    // a few squares a row, and each row's four stamps are compared at once (the stamps are padded, so
    // a row's four reach no further than the array).
    bool RowsUnchangedSince(const GRingVerdict& kept) const {
        const int32_t stamp = Ordered(kept.stamp);
        const int32_t* row = squareStamps_.data() + kept.firstSquare;
#if defined(__SSE2__)
        const size_t squaresAcross = static_cast<size_t>(squares_.Across());
        const __m128i least = _mm_set1_epi32(stamp);
        __m128i newer = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), least);
        for (int32_t k = 1; k < kept.rows; ++k) {
            row += squaresAcross;
            newer = _mm_or_si128(newer, _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), least));
        }
        return (_mm_movemask_ps(_mm_castsi128_ps(newer)) & kept.rowLanes) == 0;
#else
        for (int32_t k = 0; k < kept.rows; ++k, row += squares_.Across())
            for (int32_t i = 0; i < 4; ++i)
                if ((kept.rowLanes >> i & 1) && row[i] > stamp) return false;
        return true;
#endif
    }
    // UnchangedSince a square at a time, out of line: the rows above four squares are rare, and the
    // inline check then needs fewer registers.
    [[gnu::noinline]] bool UnchangedSinceSquareBySquare(const GRingVerdict& kept) const;
    // Sets the squares the verdict watches.
    void Watch(GRingVerdict& kept, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const;
    // A change count as the stamps hold it: its top bit flipped, so that signed order is the counts'.
    static int32_t Ordered(uint32_t count) { return static_cast<int32_t>(count ^ 0x80000000u); }
    bool CoverUnchangedSince(const GRingVerdict& kept) const;
    // A verdict not of this ring (`same` false), or whose squares changed: a kept "taken" whose
    // covering destinations did not change stands, watched from now on; a "taken" whose destinations
    // still cover the ring where they are now is kept with them; a "not taken" that no changed
    // destination reaches stands; any other is judged afresh.
    void Renew(GRingVerdict& kept, bool same, const std::vector<GMapCell>& cells, uint32_t across,
               uint32_t down, float x, float y, int32_t walkLevel, float r, float radius) const;
    struct RingProbe;
    // Whether no destination changed since the verdict was made reaches its ring (nor may one filed
    // beyond the squares it watches).
    bool NoChangeReaches(const GRingVerdict& kept, const RingProbe& probe, const std::vector<GMapCell>& cells,
                         uint32_t across) const;
    // The destinations that took the ring last, if they still cover it, kept as its cover.
    bool CoveredByKept(GRingVerdict& kept, const RingProbe& probe, const std::vector<GMapCell>& cells,
                       uint32_t across) const;
    // The ring judged from every destination near it.
    void Judge(GRingVerdict& kept, const RingProbe& probe, const std::vector<GMapCell>& cells,
               uint32_t across) const;
    // The verdict "taken" by the discs of `near` that `used` names (a bit per disc).
    void Keep(GRingVerdict& kept, const Entry* const* near, size_t n, uint32_t used) const;

    GSquareChains<Entry> squares_;
    int32_t free_ = -1;
    // Names this index in kept verdicts; a new one for every index made and whenever the change count
    // starts again.
    uint64_t serial_;
    uint32_t changes_ = 0;
    // Square by square, then StampPadding stamps that no square owns; each the change count of the
    // square's last change, Ordered.
    std::vector<int32_t> squareStamps_;
    static constexpr int32_t StampPadding = 3;
};

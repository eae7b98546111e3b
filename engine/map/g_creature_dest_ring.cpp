// The destination index's answer for a whole ring of places: taken when the discs of the destinations
// near it cover it, kept by the asker and used again while nothing changes near the ring.
#include "map/g_creature_dest.h"
#include "map/g_creature_dest_index.h"
#include "map/g_ring_cover.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>

namespace {

// How far a place computed on the ring may lie from the exact circle: its centre's rounding, the unit
// length of the direction and of the turns' cosine and sine (a thousandth of the radius is far more
// than their error) and the rounding of the area test's own arithmetic. Each disc is shrunk by it.
float Slack(float x, float y, float r) {
    return 0.05f + 1e-3f * r + 4e-6f * (std::fabs(x) + std::fabs(y));
}

// Whether the box holds the disc, so that every disc that overlaps this one touches the box.
bool BoxHolds(const GBounds2& box, float x, float y, float radius) {
    return box[0] <= x - radius && box[1] <= y - radius && x + radius <= box[2] && y + radius <= box[3];
}

} // namespace

void GCreatureDestIndex::Renew(GRingVerdict& kept, bool same, const std::vector<GMapCell>& cells, uint32_t across,
                               uint32_t down, float x, float y, int32_t walkLevel, float r, float radius) const {
    if (same && kept.taken && CoverUnchangedSince(kept)) {
        // A change near the ring, but none to the destinations that take it: taken still, and
        // watched from now on.
        kept.stamp = changes_;
        return;
    }
    kept.x = x;
    kept.y = y;
    kept.r = r;
    kept.radius = radius;
    kept.walkLevel = walkLevel;
    Judge(kept, cells, across, down);
}

bool GCreatureDestIndex::CoverUnchangedSince(const GRingVerdict& kept) const {
    const std::vector<Entry>& entries = squares_.Entries();
    for (int32_t i = 0; i < kept.count; ++i)
        if (entries[static_cast<size_t>(kept.entries[static_cast<size_t>(i)])].stamp > kept.stamp) return false;
    return true;
}

void GCreatureDestIndex::Judge(GRingVerdict& kept, const std::vector<GMapCell>& cells, uint32_t across,
                               uint32_t down) const {
    const float x = kept.x, y = kept.y, r = kept.r, radius = kept.radius;
    const int32_t level = kept.walkLevel;
    kept.index = serial_;
    kept.stamp = changes_;
    kept.taken = false;
    kept.count = 0;
    kept.entryBits = 0;
    // Every destination that may overlap a place's disc is filed in these squares: while none of them
    // changes, the answer "not taken" stays as good as a new one.
    const auto squares = squares_.InReach(x, y, r + radius);
    kept.squareX0 = squares.x0;
    kept.squareX1 = squares.x1;
    kept.squareY0 = squares.y0;
    kept.squareY1 = squares.y1;
    const float slack = Slack(x, y, r);
    // The area test counts a destination only when its cell lies in the place's margin range: these
    // cells lie in the range of every place within the slack of the ring (the range's bounds only
    // grow with the place's coordinates).
    const GCellRange low = MarginRangeOfCircle(x + r + slack, y + r + slack, radius, across, down);
    const GCellRange high = MarginRangeOfCircle(x - r - slack, y - r - slack, radius, across, down);
    std::array<GCoverDisc, MaxCoverDiscs> discs;
    std::array<const Entry*, MaxCoverDiscs> near;
    size_t n = 0;
    squares_.AnyInReach(x, y, r + radius, [&](const Entry& e) {
        // Every test is a plain condition, so their order does not change the answer: the entry's
        // own fields first, which leave out most of the entries, then its cell and bucket.
        if (e.level != level || !(e.radius >= 0.0f)) return false;
        const double reach = static_cast<double>(e.radius) + radius - slack;
        const double dx = static_cast<double>(e.x) - x, dy = static_cast<double>(e.y) - y;
        // Only a disc that reaches the ring helps.
        const double d2 = dx * dx + dy * dy;
        if (!(reach > 0.0) || !(d2 < (r + reach) * (r + reach)) || !(std::sqrt(d2) + reach > r)) return false;
        if (e.column < low.x0 || e.column >= high.x1 || e.row < low.y0 || e.row >= high.y1) return false;
        // The bucket holds the destination, so it is not empty; its box grows with every disc linked
        // or moved and is only ever remade from them, so it holds this one while it stays filed here.
        const GCreatureDestBucket& bucket =
            cells[static_cast<size_t>(e.row) * across + static_cast<size_t>(e.column)]
                .destinations[static_cast<size_t>(level)];
        if (bucket.Empty() || !BoxHolds(bucket.bounds, e.x, e.y, e.radius)) return false;
        discs[n] = {dx, dy, reach};
        near[n] = &e;
        return ++n == MaxCoverDiscs;
    });
    uint32_t used = 0;
    if (!DiscsCoverCircle(r, discs.data(), n, &used) || std::popcount(used) > GRingVerdict::MaxEntries)
        return;
    // Taken: the answer rests on the destinations that cover the ring alone, so only changes in their
    // squares are watched.
    kept.taken = true;
    const std::vector<Entry>& entries = squares_.Entries();
    const int32_t squaresAcross = squares_.Across();
    kept.squareX0 = kept.squareY0 = INT32_MAX;
    kept.squareX1 = kept.squareY1 = -1;
    for (size_t i = 0; i < n; ++i) {
        if (!(used >> i & 1u)) continue;
        const Entry& e = *near[i];
        const int32_t entry = static_cast<int32_t>(&e - entries.data());
        kept.entries[static_cast<size_t>(kept.count++)] = entry;
        kept.entryBits |= GRingVerdict::EntryBit(entry);
        const int32_t sx = e.square % squaresAcross, sy = e.square / squaresAcross;
        kept.squareX0 = std::min(kept.squareX0, sx);
        kept.squareX1 = std::max(kept.squareX1, sx);
        kept.squareY0 = std::min(kept.squareY0, sy);
        kept.squareY1 = std::max(kept.squareY1, sy);
    }
}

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

// What a ring's judgement asks of each destination near it: the ring, the slack its discs are shrunk
// by and the cell range every place within the slack of the ring shares.
struct GCreatureDestIndex::RingProbe {
    float x, y, r, radius;
    int32_t level;
    float slack;
    // The cells of that range: columns and rows from the first bound up to, not including, the second.
    int32_t columnFrom, columnTo, rowFrom, rowTo;

    RingProbe(const GRingVerdict& ring, uint32_t across, uint32_t down)
        : x(ring.x), y(ring.y), r(ring.r), radius(ring.radius), level(ring.walkLevel), slack(Slack(x, y, r)) {
        // The area test counts a destination only when its cell lies in the place's margin range:
        // these cells lie in the range of every place within the slack of the ring (the range's
        // bounds only grow with the place's coordinates): from the low bounds of the range of a place
        // at the greatest coordinates to the high bounds of one at the least. Only these four are used.
        const GCellRange greatest = MarginRangeOfCircle(x + r + slack, y + r + slack, radius, across, down);
        const GCellRange least = MarginRangeOfCircle(x - r - slack, y - r - slack, radius, across, down);
        columnFrom = greatest.x0;
        rowFrom = greatest.y0;
        columnTo = least.x1;
        rowTo = least.y1;
    }

    // Whether the entry's disc, shrunk by the slack, reaches the ring and is one the area test counts
    // for every place on it; if so, `disc` receives it relative to the ring's centre and `distance` its
    // centre's distance from the ring's, as the cover would work it out.
    bool Admits(const Entry& e, const std::vector<GMapCell>& cells, uint32_t across, GCoverDisc& disc,
                double& distance) const {
        // Every test is a plain condition, so their order does not change the answer: the entry's
        // own fields first, which leave out most of the entries, then its cell and bucket.
        if (e.level != level || !(e.radius >= 0.0f)) return false;
        const double reach = static_cast<double>(e.radius) + radius - slack;
        const double dx = static_cast<double>(e.x) - x, dy = static_cast<double>(e.y) - y;
        // Only a disc that reaches the ring helps.
        const double d2 = dx * dx + dy * dy;
        if (!(reach > 0.0) || !(d2 < (r + reach) * (r + reach))) return false;
        const double d = std::sqrt(d2);
        if (!(d + reach > r)) return false;
        if (e.column < columnFrom || e.column >= columnTo || e.row < rowFrom || e.row >= rowTo) return false;
        // The bucket holds the destination, so it is not empty; its box grows with every disc linked
        // or moved and is only ever remade from them, so it holds this one while it stays filed here.
        const GCreatureDestBucket& bucket =
            cells[static_cast<size_t>(e.row) * across + static_cast<size_t>(e.column)]
                .destinations[static_cast<size_t>(level)];
        if (bucket.Empty() || !BoxHolds(bucket.bounds, e.x, e.y, e.radius)) return false;
        disc = {dx, dy, reach};
        distance = d;
        return true;
    }
};

bool GCreatureDestIndex::RenewedRingTaken(GRingVerdict& kept, const std::vector<GMapCell>& cells,
                                          uint32_t across, uint32_t down, float x, float y, int32_t walkLevel,
                                          float r, float radius, int32_t own) const {
    const bool same = SameRing(kept, x, y, walkLevel, r, radius);
    if (!same) {
        if (walkLevel != 0 && walkLevel != 1) return false;
        if (!std::isfinite(x) || !std::isfinite(y) || !(r > 0.0f) || !(radius >= 0.0f) ||
            !std::isfinite(r + radius))
            return false;
    }
    Renew(kept, same, cells, across, down, x, y, walkLevel, r, radius);
    return kept.taken && !TakenByOwn(kept, own);
}

void GCreatureDestIndex::Renew(GRingVerdict& kept, bool same, const std::vector<GMapCell>& cells,
                               uint32_t across, uint32_t down, float x, float y, int32_t walkLevel, float r,
                               float radius) const {
    if (same && kept.taken && CoverUnchangedSince(kept)) {
        // A change near the ring, but none to the destinations that take it: taken still, and
        // watched from now on.
        kept.stamp = changes_;
        return;
    }
    const bool wasTaken = kept.index == serial_ && kept.taken;
    kept.x = x;
    kept.y = y;
    kept.r = r;
    kept.radius = radius;
    kept.walkLevel = walkLevel;
    const RingProbe probe(kept, across, down);
    // A free ring stays free while no destination that changed reaches it: the others are as they
    // were judged, and fewer discs cover no more.
    if (same && !kept.taken && NoChangeReaches(kept, probe, cells, across)) {
        kept.stamp = changes_;
        return;
    }
    // A target that moved a little, or a cover one of whose destinations moved a little, is mostly
    // still taken by the same destinations: they are tried before every destination near the ring.
    if (wasTaken && CoveredByKept(kept, probe, cells, across)) return;
    Judge(kept, probe, cells, across);
}

bool GCreatureDestIndex::UnchangedSinceSquareBySquare(const GRingVerdict& kept) const {
    const size_t squaresAcross = static_cast<size_t>(squares_.Across());
    const int32_t stamp = Ordered(kept.stamp);
    for (int32_t sy = kept.squareY0; sy <= kept.squareY1; ++sy)
        for (int32_t sx = kept.squareX0; sx <= kept.squareX1; ++sx)
            if (squareStamps_[static_cast<size_t>(sy) * squaresAcross + static_cast<size_t>(sx)] > stamp)
                return false;
    return true;
}

bool GCreatureDestIndex::KeptTakenSlowly(const GRingVerdict& kept, const OwnEntry& own) const {
    return UnchangedSince(kept) && ((kept.entryBits & own.mask) != own.mask || OwnEntryOutside(kept, own));
}

bool GCreatureDestIndex::OwnOutside(const GRingVerdict& kept, int32_t own) {
    const auto end = kept.entries.begin() + kept.count;
    return std::find(kept.entries.begin(), end, own) == end;
}

bool GCreatureDestIndex::OwnEntryOutside(const GRingVerdict& kept, const OwnEntry& own) {
    // RingProbe::Admits takes a disc only when its centre lies nearer the ring's than r + reach, where
    // reach (its radius and the ring's, less the slack) stays below this bound; the distance is worked
    // out as Admits does. A NaN is admitted by neither.
    const double dx = static_cast<double>(own.x) - kept.x, dy = static_cast<double>(own.y) - kept.y;
    const double bound = static_cast<double>(kept.r) + std::fabs(own.radius) + std::fabs(kept.radius);
    if (!(dx * dx + dy * dy < bound * bound)) return true;
    return OwnOutside(kept, own.entry);
}

GCreatureDestIndex::OwnEntry GCreatureDestIndex::Own(int32_t entry) const {
    if (entry < 0) return {};
    const std::vector<Entry>& entries = squares_.Entries();
    // An entry this index does not hold is in none of its verdicts, as a NaN disc tells.
    if (static_cast<size_t>(entry) >= entries.size())
        return {entry, GRingVerdict::EntryMask(entry), NAN, NAN, NAN};
    const Entry& e = entries[static_cast<size_t>(entry)];
    return {entry, GRingVerdict::EntryMask(entry), e.x, e.y, e.radius};
}

void GCreatureDestIndex::Watch(GRingVerdict& kept, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const {
    kept.squareX0 = x0;
    kept.squareX1 = x1;
    kept.squareY0 = y0;
    kept.squareY1 = y1;
    const int32_t width = x1 - x0 + 1, rows = y1 - y0 + 1;
    const bool byRows = width >= 1 && width <= StampPadding + 1 && rows >= 1 && rows <= UINT8_MAX;
    kept.firstSquare = byRows ? y0 * squares_.Across() + x0 : 0;
    kept.rows = static_cast<uint8_t>(byRows ? rows : 0);
    kept.rowLanes = static_cast<uint8_t>(byRows ? (1u << width) - 1u : 0u);
}

bool GCreatureDestIndex::CoverUnchangedSince(const GRingVerdict& kept) const {
    const std::vector<Entry>& entries = squares_.Entries();
    for (int32_t i = 0; i < kept.count; ++i)
        if (entries[static_cast<size_t>(kept.entries[static_cast<size_t>(i)])].stamp > kept.stamp)
            return false;
    return true;
}

bool GCreatureDestIndex::NoChangeReaches(const GRingVerdict& kept, const RingProbe& probe,
                                         const std::vector<GMapCell>& cells, uint32_t across) const {
    // A wider largest radius widens the squares a reaching destination may be filed in.
    const auto squares = squares_.InReach(probe.x, probe.y, probe.r + probe.radius);
    if (squares.x0 != kept.squareX0 || squares.x1 != kept.squareX1 || squares.y0 != kept.squareY0 ||
        squares.y1 != kept.squareY1)
        return false;
    GCoverDisc disc;
    double distance;
    return !squares_.AnyInReach(probe.x, probe.y, probe.r + probe.radius, [&](const Entry& e) {
        return e.stamp > kept.stamp && probe.Admits(e, cells, across, disc, distance);
    });
}

bool GCreatureDestIndex::CoveredByKept(GRingVerdict& kept, const RingProbe& probe,
                                       const std::vector<GMapCell>& cells, uint32_t across) const {
    // The destinations that took the ring last, where they are now: if they still cover it, they are
    // a cover a walk over every destination near it would also find sufficient.
    const std::vector<Entry>& entries = squares_.Entries();
    std::array<GCoverDisc, GRingVerdict::MaxEntries> discs;
    std::array<double, GRingVerdict::MaxEntries> distances;
    std::array<const Entry*, GRingVerdict::MaxEntries> near;
    size_t n = 0;
    for (int32_t i = 0; i < kept.count; ++i) {
        const Entry& e = entries[static_cast<size_t>(kept.entries[static_cast<size_t>(i)])];
        if (!e.destination || !probe.Admits(e, cells, across, discs[n], distances[n])) continue;
        near[n++] = &e;
    }
    uint32_t used = 0;
    if (!DiscsCoverCircle(probe.r, discs.data(), distances.data(), n, &used)) return false;
    Keep(kept, near.data(), n, used);
    return true;
}

void GCreatureDestIndex::Judge(GRingVerdict& kept, const RingProbe& probe, const std::vector<GMapCell>& cells,
                               uint32_t across) const {
    kept.index = serial_;
    kept.stamp = changes_;
    kept.taken = false;
    kept.count = 0;
    kept.entryBits = 0;
    // Every destination that may overlap a place's disc is filed in these squares: while none of them
    // changes, the answer "not taken" stays as good as a new one.
    const auto squares = squares_.InReach(probe.x, probe.y, probe.r + probe.radius);
    Watch(kept, squares.x0, squares.x1, squares.y0, squares.y1);
    std::array<GCoverDisc, MaxCoverDiscs> discs;
    std::array<double, MaxCoverDiscs> distances;
    std::array<const Entry*, MaxCoverDiscs> near;
    size_t n = 0;
    squares_.AnyInReach(probe.x, probe.y, probe.r + probe.radius, [&](const Entry& e) {
        if (!probe.Admits(e, cells, across, discs[n], distances[n])) return false;
        near[n] = &e;
        return ++n == MaxCoverDiscs;
    });
    uint32_t used = 0;
    if (!DiscsCoverCircle(probe.r, discs.data(), distances.data(), n, &used) ||
        std::popcount(used) > GRingVerdict::MaxEntries)
        return;
    Keep(kept, near.data(), n, used);
}

void GCreatureDestIndex::Keep(GRingVerdict& kept, const Entry* const* near, size_t n, uint32_t used) const {
    // Taken: the answer rests on the destinations that cover the ring alone, so only changes in their
    // squares are watched.
    kept.index = serial_;
    kept.stamp = changes_;
    kept.taken = true;
    kept.count = 0;
    kept.entryBits = 0;
    const std::vector<Entry>& entries = squares_.Entries();
    const int32_t squaresAcross = squares_.Across();
    int32_t x0 = INT32_MAX, x1 = -1, y0 = INT32_MAX, y1 = -1;
    for (size_t i = 0; i < n; ++i) {
        if (!(used >> i & 1u)) continue;
        const Entry& e = *near[i];
        const int32_t entry = static_cast<int32_t>(&e - entries.data());
        kept.entries[static_cast<size_t>(kept.count++)] = entry;
        kept.entryBits |= GRingVerdict::EntryMask(entry);
        const int32_t sx = e.square % squaresAcross, sy = e.square / squaresAcross;
        x0 = std::min(x0, sx);
        x1 = std::max(x1, sx);
        y0 = std::min(y0, sy);
        y1 = std::max(y1, sy);
    }
    Watch(kept, x0, x1, y0, y1);
}

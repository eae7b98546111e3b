// Discs covering a circle, by the arcs each one covers. The arcs' ends are measured by the diamond
// angle (a monotone stand-in for the angle, 0 to 4 for a turn) so that no trigonometry is needed.
#include "map/g_ring_cover.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Arc {
    double start, end;
    size_t disc;
};
constexpr double Turn = 4.0;
// An arc narrower than this (its half-angle's sine) is left out: its ends' order may be lost in the
// rounding.
constexpr double NarrowestArc = 1e-6;

// In every quarter the quotient's divisor is |x| + |y| (x + y, y - x, -x - y and x - y with the
// same roundings) and its dividend, with the sign the quarter gives it, |y| in the first and third and
// |x| in the second and fourth; so the quarter only picks the base and which of the two to divide.
// Picked by numbers rather than by branches, whose directions the discs around a circle leave to
// chance. Indexed by (y >= 0) * 2 + (x >= 0).
constexpr std::array<double, 4> QuarterBases{2.0, 3.0, 1.0, 0.0};

// Arcs this many or fewer are sorted by rank: the library's sort of so few is an insertion sort, which
// keeps arcs of equal starts in their order, and so does the rank, without a branch per comparison.
constexpr size_t RankedArcs = 16;

// Sorts the arcs by start; the sorted arcs are `arcs` itself or `scratch`, as the pointer returned says.
const Arc* SortByStart(Arc* arcs, size_t count, std::array<Arc, RankedArcs>& scratch) {
    // Ranks are only a reordering when every start compares with every other (no NaN).
    const bool comparable =
        count <= RankedArcs && std::none_of(arcs, arcs + count, [](const Arc& a) { return std::isnan(a.start); });
    if (!comparable) {
        std::sort(arcs, arcs + count, [](const Arc& a, const Arc& b) { return a.start < b.start; });
        return arcs;
    }
    // An arc's rank: the arcs before it that start no later, and those after it that start earlier.
    // Each pair is compared once: it counts for the first arc of the two when the second starts
    // earlier, and for the second otherwise.
    std::array<uint8_t, RankedArcs> rank{};
    for (size_t i = 0; i < count; ++i) {
        const double start = arcs[i].start;
        size_t own = rank[i];
        for (size_t j = i + 1; j < count; ++j) {
            const uint8_t earlier = arcs[j].start < start;
            own += earlier;
            rank[j] = static_cast<uint8_t>(rank[j] + 1 - earlier);
        }
        scratch[own] = arcs[i];
    }
    return scratch.data();
}

// In line in the cover, whose loop would otherwise keep its values in memory across two calls a disc.
[[gnu::always_inline]] inline double DiamondAngleInLine(double x, double y) {
    const size_t up = y >= 0.0, right = x >= 0.0;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double either[2] = {ay, ax};
    return QuarterBases[up * 2 + right] + either[up ^ right] / (ax + ay);
}

// The cover, with each disc's centre's distance from the circle's centre given by `distance(i)`.
template <class Distance>
[[gnu::always_inline]] inline bool Cover(double r, const GCoverDisc* discs, size_t count, uint32_t* used,
                                         Distance&& distance) {
    if (!(r > 0.0)) return false;
    std::array<Arc, MaxCoverDiscs> arcs;
    size_t n = 0, widest = 0;
    double widestCos = 2.0;
    for (size_t i = 0; i < std::min(count, MaxCoverDiscs); ++i) {
        const GCoverDisc& disc = discs[i];
        if (!(disc.radius > 0.0)) continue;
        const double d = distance(i);
        if (d + r < disc.radius) {
            if (used) *used = uint32_t{1} << i;
            return true;
        }
        // Too far, or inside the circle without reaching it.
        if (!(d < r + disc.radius) || !(d + disc.radius > r)) continue;
        // The disc holds the points of the circle within the angle a of its own direction.
        const double c = std::clamp((r * r + d * d - disc.radius * disc.radius) / (2.0 * r * d), -1.0, 1.0);
        const double s = std::sqrt(1.0 - c * c);
        if (!(s > NarrowestArc)) continue;
        const double ux = disc.x / d, uy = disc.y / d;
        Arc arc{DiamondAngleInLine(ux * c + uy * s, uy * c - ux * s),
                DiamondAngleInLine(ux * c - uy * s, uy * c + ux * s), i};
        // Added as a number, not by a branch (the arcs cross the turn's start by chance).
        arc.end += Turn * static_cast<double>(arc.end <= arc.start);
        if (c < widestCos) {
            widestCos = c;
            widest = n;
        }
        arcs[n++] = arc;
    }
    if (n == 0) return false;
    // From the widest arc's start, every other start lies within one turn after it.
    std::swap(arcs[0], arcs[widest]);
    const double origin = arcs[0].start;
    for (size_t i = 0; i < n; ++i) {
        const double length = arcs[i].end - arcs[i].start;
        double s = arcs[i].start - origin;
        if (s < 0.0 || i == 0) s = i == 0 ? 0.0 : s + Turn;
        arcs[i] = {s, s + length, arcs[i].disc};
    }
    std::array<Arc, RankedArcs> scratch;
    const Arc* rest = SortByStart(arcs.data() + 1, n - 1, scratch);
    // The arcs that push the covered stretch on cover the circle by themselves.
    double reach = arcs[0].end;
    uint32_t pushed = uint32_t{1} << arcs[0].disc;
    for (size_t i = 0; i + 1 < n && reach < Turn; ++i) {
        // The arcs are open: one that starts where the covered stretch ends leaves that point out.
        if (!(rest[i].start < reach)) return false;
        if (rest[i].end > reach) {
            reach = rest[i].end;
            pushed |= uint32_t{1} << rest[i].disc;
        }
    }
    if (!(reach > Turn)) return false;
    if (used) *used = pushed;
    return true;
}

} // namespace

double DiamondAngle(double x, double y) {
    return DiamondAngleInLine(x, y);
}

bool DiscsCoverCircle(double r, const GCoverDisc* discs, size_t count, uint32_t* used) {
    return Cover(r, discs, count, used,
                 [discs](size_t i) { return std::sqrt(discs[i].x * discs[i].x + discs[i].y * discs[i].y); });
}

bool DiscsCoverCircle(double r, const GCoverDisc* discs, const double* distances, size_t count,
                      uint32_t* used) {
    return Cover(r, discs, count, used, [distances](size_t i) { return distances[i]; });
}

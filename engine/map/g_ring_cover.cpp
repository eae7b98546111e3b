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

// Each quarter of the diamond angle is base + sign * a / (sx * x + sy * y): the quarter's own quotient
// (y / (x + y), 1 - x / (y - x), 2 - y / (-x - y), 3 + x / (x - y)) with the same roundings, picked by
// table rather than by branches, whose directions the discs around a circle leave to chance.
struct Quarter {
    double base, sign, sx, sy;
    bool takesX;
};
constexpr std::array<Quarter, 4> Quarters{{
    {0.0, 1.0, 1.0, 1.0, false},
    {1.0, -1.0, -1.0, 1.0, true},
    {2.0, -1.0, -1.0, -1.0, false},
    {3.0, 1.0, 1.0, -1.0, true},
}};

// Arcs this many or fewer are sorted by rank: the library's sort of so few is an insertion sort, which
// keeps arcs of equal starts in their order, and so does the rank, without a branch per comparison.
constexpr size_t RankedArcs = 16;

void SortByStart(Arc* arcs, size_t count) {
    // Ranks are only a reordering when every start compares with every other (no NaN).
    const bool comparable =
        count <= RankedArcs && std::none_of(arcs, arcs + count, [](const Arc& a) { return std::isnan(a.start); });
    if (!comparable) {
        std::sort(arcs, arcs + count, [](const Arc& a, const Arc& b) { return a.start < b.start; });
        return;
    }
    std::array<Arc, RankedArcs> sorted;
    for (size_t i = 0; i < count; ++i) {
        // The arcs before it that start no later, and those after it that start earlier.
        size_t rank = 0;
        for (size_t j = 0; j < i; ++j)
            rank += !(arcs[i].start < arcs[j].start);
        for (size_t j = i + 1; j < count; ++j)
            rank += arcs[j].start < arcs[i].start;
        sorted[rank] = arcs[i];
    }
    std::copy(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count), arcs);
}

} // namespace

double DiamondAngle(double x, double y) {
    // The same tests as the quarters' own (x >= 0 above the axis, x < 0 below it), as numbers.
    const size_t up = y >= 0.0, right = x >= 0.0, left = x < 0.0;
    const size_t quarter = up * (1u - right) + (1u - up) * (3u - left);
    const Quarter& q = Quarters[quarter];
    const double either[2] = {y, x};
    return q.base + q.sign * (either[q.takesX] / (q.sx * x + q.sy * y));
}

bool DiscsCoverCircle(double r, const GCoverDisc* discs, size_t count, uint32_t* used) {
    if (!(r > 0.0)) return false;
    std::array<Arc, MaxCoverDiscs> arcs;
    size_t n = 0, widest = 0;
    double widestCos = 2.0;
    for (size_t i = 0; i < std::min(count, MaxCoverDiscs); ++i) {
        const GCoverDisc& disc = discs[i];
        if (!(disc.radius > 0.0)) continue;
        const double d = std::sqrt(disc.x * disc.x + disc.y * disc.y);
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
        Arc arc{DiamondAngle(ux * c + uy * s, uy * c - ux * s), DiamondAngle(ux * c - uy * s, uy * c + ux * s),
                i};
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
    SortByStart(arcs.data() + 1, n - 1);
    // The arcs that push the covered stretch on cover the circle by themselves.
    double reach = arcs[0].end;
    uint32_t pushed = uint32_t{1} << arcs[0].disc;
    for (size_t i = 1; i < n && reach < Turn; ++i) {
        // The arcs are open: one that starts where the covered stretch ends leaves that point out.
        if (!(arcs[i].start < reach)) return false;
        if (arcs[i].end > reach) {
            reach = arcs[i].end;
            pushed |= uint32_t{1} << arcs[i].disc;
        }
    }
    if (!(reach > Turn)) return false;
    if (used) *used = pushed;
    return true;
}

// The ring cover against its straightforward form (diamond angles by branches, every arc list sorted by
// the library): the same value for every direction, and the same answer and covering discs for every
// layout, ties of arc starts included, so covers and the discs they name stay as they were.
#include "map/g_ring_cover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace map_test {
namespace {

double DiamondAngleByBranches(double x, double y) {
    if (y >= 0.0) return x >= 0.0 ? y / (x + y) : 1.0 - x / (y - x);
    return x < 0.0 ? 2.0 - y / (-x - y) : 3.0 + x / (x - y);
}

// The cover as first written: arcs by the branches' diamond angle, swept from the widest after a sort.
bool CoverByBranches(double r, const std::vector<GCoverDisc>& discs, uint32_t& used) {
    struct Arc {
        double start, end;
        size_t disc;
    };
    if (!(r > 0.0)) return false;
    std::vector<Arc> arcs;
    size_t widest = 0;
    double widestCos = 2.0;
    for (size_t i = 0; i < std::min(discs.size(), MaxCoverDiscs); ++i) {
        const GCoverDisc& disc = discs[i];
        if (!(disc.radius > 0.0)) continue;
        const double d = std::sqrt(disc.x * disc.x + disc.y * disc.y);
        if (d + r < disc.radius) {
            used = uint32_t{1} << i;
            return true;
        }
        if (!(d < r + disc.radius) || !(d + disc.radius > r)) continue;
        const double c = std::clamp((r * r + d * d - disc.radius * disc.radius) / (2.0 * r * d), -1.0, 1.0);
        const double s = std::sqrt(1.0 - c * c);
        if (!(s > 1e-6)) continue;
        const double ux = disc.x / d, uy = disc.y / d;
        Arc arc{DiamondAngleByBranches(ux * c + uy * s, uy * c - ux * s),
                DiamondAngleByBranches(ux * c - uy * s, uy * c + ux * s), i};
        if (arc.end <= arc.start) arc.end += 4.0;
        if (c < widestCos) {
            widestCos = c;
            widest = arcs.size();
        }
        arcs.push_back(arc);
    }
    if (arcs.empty()) return false;
    std::swap(arcs[0], arcs[widest]);
    const double origin = arcs[0].start;
    for (size_t i = 0; i < arcs.size(); ++i) {
        const double length = arcs[i].end - arcs[i].start;
        double s = arcs[i].start - origin;
        if (s < 0.0 || i == 0) s = i == 0 ? 0.0 : s + 4.0;
        arcs[i] = {s, s + length, arcs[i].disc};
    }
    std::sort(arcs.begin() + 1, arcs.end(), [](const Arc& a, const Arc& b) { return a.start < b.start; });
    double reach = arcs[0].end;
    uint32_t pushed = uint32_t{1} << arcs[0].disc;
    for (size_t i = 1; i < arcs.size() && reach < 4.0; ++i) {
        if (!(arcs[i].start < reach)) return false;
        if (arcs[i].end > reach) {
            reach = arcs[i].end;
            pushed |= uint32_t{1} << arcs[i].disc;
        }
    }
    if (!(reach > 4.0)) return false;
    used = pushed;
    return true;
}

// Equal values (a zero of either sign included), or both NaN.
bool Same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

TEST(RingCover, TheDiamondAngleByTableIsTheQuartersOwnQuotient) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x, y;
        double angle; // NaN: only compared with the branches
    };
    const std::vector<Case> cases{
        {"+x", 1, 0, 0},        {"+y", 0, 1, 1},         {"-x", -1, 0, 2},      {"-y", 0, -1, 3},
        {"-0 on +x", 1, -0.0, 0}, {"+x from -0", -0.0, 1, 1}, {"-0 on -x", -1, -0.0, 2},
        {"-y from -0", -0.0, -1, 3}, {"both negative zeros", -0.0, -0.0, nan}, {"first diagonal", 2, 2, 0.5},
        {"second diagonal", -2, 2, 1.5}, {"third diagonal", -2, -2, 2.5}, {"fourth diagonal", 2, -2, 3.5},
        {"subnormal up", tiny, tiny, 0.5}, {"huge sum overflows", huge, huge, nan},
        {"a NaN x", nan, 1, nan},  {"a NaN y", 1, nan, nan}, {"both zero", 0, 0, nan},
    };
    for (const Case& c : cases) {
        const double angle = DiamondAngle(c.x, c.y);
        EXPECT_TRUE(Same(angle, DiamondAngleByBranches(c.x, c.y))) << c.name << ": " << angle;
        if (!std::isnan(c.angle)) {
            EXPECT_EQ(angle, c.angle) << c.name;
        }
    }
    // Seeded directions of every quarter and scale, the unit directions of the ring's arcs among
    // them: the two agree to the last bit.
    std::mt19937 random(67);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int k = 0; k < 200000; ++k) {
        double x = unit(random), y = unit(random);
        if (k % 3 == 1) {
            x = std::ldexp(x, exponent(random));
            y = std::ldexp(y, exponent(random));
        } else if (k % 3 == 2) {
            const double d = std::hypot(x, y);
            x /= d;
            y /= d;
        }
        const double angle = DiamondAngle(x, y);
        ASSERT_TRUE(Same(angle, DiamondAngleByBranches(x, y))) << x << "," << y;
    }
}

TEST(RingCover, TheCoverAndItsDiscsAreThoseOfTheStraightforwardSweep) {
    // Layouts of each kind, seeded: discs scattered near the circle; equal discs evenly round it
    // (arcs whose starts tie, in mirror pairs); the same disc repeated; discs on the axes; and more
    // arcs than the ranked sort takes.
    struct Kind {
        const char* name;
        int count;
        bool even, repeated, onAxes;
    };
    const std::vector<Kind> kinds{
        {"scattered", 9, false, false, false},   {"evenly round", 8, true, false, false},
        {"evenly round, many", 16, true, false, false}, {"repeated", 14, false, true, false},
        {"on the axes", 8, false, false, true},  {"more than ranked", 28, false, false, false},
        {"more than ranked, evenly", 24, true, false, false},
    };
    std::mt19937 random(6767);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Kind& kind : kinds) {
        int covered = 0;
        for (int layout = 0; layout < 2000; ++layout) {
            const double r = 3 + 20 * unit(random);
            const double spread = 0.6 + 0.8 * unit(random);
            std::vector<GCoverDisc> discs;
            for (int k = 0; k < kind.count; ++k) {
                double a = 6.283185307179586 * unit(random), d = r * (0.6 + 0.8 * unit(random));
                double radius = r * (0.2 + 0.9 * unit(random));
                if (kind.even) {
                    a = 6.283185307179586 * k / kind.count;
                    d = r * spread;
                    radius = r * (0.3 + 0.2 * spread) * 8.0 / kind.count;
                }
                if (kind.repeated && k % 2 == 1) {
                    discs.push_back(discs.back());
                    continue;
                }
                if (kind.onAxes) a = 1.5707963267948966 * (k % 4);
                discs.push_back({d * std::cos(a), d * std::sin(a), radius});
            }
            uint32_t used = 0, expectedUsed = 0;
            const bool answer = DiscsCoverCircle(r, discs.data(), discs.size(), &used);
            const bool expected = CoverByBranches(r, discs, expectedUsed);
            ASSERT_EQ(answer, expected) << kind.name << " " << layout;
            if (answer) {
                ASSERT_EQ(used, expectedUsed) << kind.name << " " << layout;
            }
            // The same with the distances given, as the ring's judgement hands them over.
            std::vector<double> distances;
            for (const GCoverDisc& disc : discs)
                distances.push_back(std::sqrt(disc.x * disc.x + disc.y * disc.y));
            uint32_t givenUsed = 0;
            ASSERT_EQ(DiscsCoverCircle(r, discs.data(), distances.data(), discs.size(), &givenUsed), expected)
                << kind.name << " " << layout << ", distances given";
            if (expected) {
                ASSERT_EQ(givenUsed, expectedUsed) << kind.name << " " << layout << ", distances given";
            }
            covered += answer;
        }
        // Both answers came up.
        EXPECT_GT(covered, 0) << kind.name;
        EXPECT_LT(covered, 2000) << kind.name;
    }
}

} // namespace
} // namespace map_test

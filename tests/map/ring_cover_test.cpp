// The diamond angle of the ring cover, picked by table, against the quarters' quotients written out
// by branches: the same value for every direction, so covers and the discs they name stay as they were.
#include "map/g_ring_cover.h"

#include <gtest/gtest.h>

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
        {"-0 on +x", 1, -0.0, 0}, {"+x from -0", -0.0, 1, 1}, {"first diagonal", 2, 2, 0.5},
        {"second diagonal", -2, 2, 1.5}, {"third diagonal", -2, -2, 2.5}, {"fourth diagonal", 2, -2, 3.5},
        {"subnormal up", tiny, tiny, 0.5}, {"huge sum overflows", huge, huge, nan},
        {"a NaN x", nan, 1, nan},  {"a NaN y", 1, nan, nan}, {"both zero", 0, 0, nan},
    };
    for (const Case& c : cases) {
        const double angle = DiamondAngle(c.x, c.y);
        EXPECT_TRUE(Same(angle, DiamondAngleByBranches(c.x, c.y))) << c.name << ": " << angle;
        if (!std::isnan(c.angle)) EXPECT_EQ(angle, c.angle) << c.name;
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

} // namespace
} // namespace map_test

// Accuracy of the deterministic float mathematics against the C library, and its special values.
#include "stx/det_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

// Distance in units in the last place, on the ordered line of float bit patterns.
int64_t UlpDistance(float a, float b) {
    // Two NaNs count as equal whatever their bits; a single NaN gives the largest distance, so it
    // cannot pass any limit.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    // Raw bits of negative floats grow as the value falls, so they are mirrored: -0.0 becomes 0,
    // the same as +0.0, and the next float below becomes -1. The 64-bit type keeps the later
    // subtraction from overflowing.
    auto ordered = [](float f) {
        int32_t bits = std::bit_cast<int32_t>(f);
        return bits < 0 ? static_cast<int64_t>(INT32_MIN) - bits : static_cast<int64_t>(bits);
    };
    // Infinity sits one step beyond the largest finite float, so a limit of 1 does not tell those
    // two apart.
    return std::llabs(ordered(a) - ordered(b));
}

struct UnaryCase {
    const char* name;
    std::function<float(float)> ours;
    std::function<double(double)> reference; // evaluated in double, then rounded: nearly exact
    float low, high;
};

// Uniform in [low, high], from the raw output of a seeded generator.
float Draw(std::mt19937& random, float low, float high) {
    // The generator gives 32 bits, so division by 2^32 yields [0, 1). The standard distributions
    // may differ between libraries, whereas this arithmetic repeats the same inputs; rounding to
    // float can still reach high.
    double unit = static_cast<double>(random()) / 4294967296.0;
    return static_cast<float>(low + (high - low) * unit);
}

TEST(DetMath, UnaryFunctionsStayWithinOneUlpOfTheExactResult) {
    // The narrow rows cover ground that the wide ones scarcely touch: a uniform draw from -1000 to
    // 1000 falls within 0.001 of zero about once in a million, and a case makes only 200000 draws.
    const UnaryCase cases[] = {
        {"Sin", stx::det::Sin, [](double x) { return std::sin(x); }, -1000.0f, 1000.0f},
        {"Sin small", stx::det::Sin, [](double x) { return std::sin(x); }, -1e-3f, 1e-3f},
        {"Cos", stx::det::Cos, [](double x) { return std::cos(x); }, -1000.0f, 1000.0f},
        {"Tan", stx::det::Tan, [](double x) { return std::tan(x); }, -100.0f, 100.0f},
        {"Asin", stx::det::Asin, [](double x) { return std::asin(x); }, -1.0f, 1.0f},
        {"Acos", stx::det::Acos, [](double x) { return std::acos(x); }, -1.0f, 1.0f},
        {"Atan", stx::det::Atan, [](double x) { return std::atan(x); }, -1e4f, 1e4f},
        {"Atan near 0", stx::det::Atan, [](double x) { return std::atan(x); }, -2.0f, 2.0f},
        {"Exp", stx::det::Exp, [](double x) { return std::exp(x); }, -100.0f, 88.0f},
        {"Log", stx::det::Log, [](double x) { return std::log(x); }, 1e-30f, 1e30f},
        {"Log near 1", stx::det::Log, [](double x) { return std::log(x); }, 0.5f, 2.0f},
        {"Log10", stx::det::Log10, [](double x) { return std::log10(x); }, 1e-10f, 1e10f},
    };
    for (const UnaryCase& c : cases) {
        // A fresh generator for each case keeps its inputs unchanged when rows are added or
        // reordered.
        std::mt19937 random(12345);
        int64_t worst = 0;
        float worstInput = 0;
        for (int n = 0; n < 200000; ++n) {
            float x = Draw(random, c.low, c.high);
            // Widening x to double is exact, so both functions get the same input and the
            // reference is rounded just once, at the end.
            int64_t ulps = UlpDistance(c.ours(x), static_cast<float>(c.reference(x)));
            if (ulps > worst) {
                worst = ulps;
                worstInput = x;
            }
        }
        // Checking after the loop gives one failure per function, with its worst input, instead of
        // thousands.
        EXPECT_LE(worst, 1) << c.name << " worst at " << worstInput;
    }
}

TEST(DetMath, PowStaysWithinOneUlpOfTheExactResult) {
    std::mt19937 random(777);
    int64_t worst = 0;
    for (int n = 0; n < 200000; ++n) {
        // Base and exponent are drawn in separate statements because the order of evaluation of
        // function arguments is unspecified. 100^19 = 1e38 still fits a float, but a tiny base
        // with a negative exponent can overflow; the expected value is then infinity.
        float base = Draw(random, 0.0f, 100.0f);
        float exponent = Draw(random, -19.0f, 19.0f);
        float expected =
            static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
        worst = std::max(worst, UlpDistance(stx::det::Pow(base, exponent), expected));
    }
    EXPECT_LE(worst, 1);
}

TEST(DetMath, Atan2CoversEveryQuadrant) {
    std::mt19937 random(99);
    int64_t worst = 0;
    for (int n = 0; n < 100000; ++n) {
        // Both signs of y and x occur, so the draws reach all four quadrants; y is drawn first.
        float y = Draw(random, -50.0f, 50.0f), x = Draw(random, -50.0f, 50.0f);
        float expected = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
        worst = std::max(worst, UlpDistance(stx::det::Atan2(y, x), expected));
    }
    EXPECT_LE(worst, 1);
}

TEST(DetMath, SpecialValuesFollowTheCLibrary) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string what;
        float ours, expected;
    } cases[] = {
        {"sin 0", stx::det::Sin(0.0f), 0.0f},
        {"sin inf", stx::det::Sin(inf), nan},
        {"cos nan", stx::det::Cos(nan), nan},
        {"asin 2", stx::det::Asin(2.0f), nan},
        {"asin 1", stx::det::Asin(1.0f), static_cast<float>(M_PI / 2)},
        {"acos -1", stx::det::Acos(-1.0f), static_cast<float>(M_PI)},
        {"acos 1", stx::det::Acos(1.0f), 0.0f},
        {"atan inf", stx::det::Atan(inf), static_cast<float>(M_PI / 2)},
        {"atan -inf", stx::det::Atan(-inf), static_cast<float>(-M_PI / 2)},
        {"exp -inf", stx::det::Exp(-inf), 0.0f},
        {"exp 100", stx::det::Exp(100.0f), inf},
        {"exp 0", stx::det::Exp(0.0f), 1.0f},
        {"log 0", stx::det::Log(0.0f), -inf},
        {"log -1", stx::det::Log(-1.0f), nan},
        {"log inf", stx::det::Log(inf), inf},
        {"log 1", stx::det::Log(1.0f), 0.0f},
        {"pow 2 10", stx::det::Pow(2.0f, 10.0f), 1024.0f},
        {"pow -2 3", stx::det::Pow(-2.0f, 3.0f), -8.0f},
        {"pow -2 2", stx::det::Pow(-2.0f, 2.0f), 4.0f},
        {"pow -2 0.5", stx::det::Pow(-2.0f, 0.5f), nan},
        {"pow 0 -1", stx::det::Pow(0.0f, -1.0f), inf},
        {"pow -0 -1", stx::det::Pow(-0.0f, -1.0f), -inf},
        {"pow 0 2", stx::det::Pow(0.0f, 2.0f), 0.0f},
        {"pow nan 0", stx::det::Pow(nan, 0.0f), 1.0f},
        {"pow 1 nan", stx::det::Pow(1.0f, nan), 1.0f},
        {"pow 0.5 inf", stx::det::Pow(0.5f, inf), 0.0f},
        {"pow 2 -inf", stx::det::Pow(2.0f, -inf), 0.0f},
        {"pow -inf 3", stx::det::Pow(-inf, 3.0f), -inf},
        {"pow 10 40", stx::det::Pow(10.0f, 40.0f), inf},
        {"atan2 0 -1", stx::det::Atan2(0.0f, -1.0f), static_cast<float>(M_PI)},
        {"atan2 -1 0", stx::det::Atan2(-1.0f, 0.0f), static_cast<float>(-M_PI / 2)},
    };
    // The distance is used because NaN never compares equal to NaN. It must be 0 here, with no
    // allowance of one step.
    for (const Case& c : cases)
        EXPECT_EQ(UlpDistance(c.ours, c.expected), 0) << c.what << ": " << c.ours << " vs " << c.expected;
    // The distance treats -0.0 and +0.0 as equal, so the sign of an odd power of -0.0 needs its
    // own check.
    EXPECT_TRUE(std::signbit(stx::det::Pow(-0.0f, 3.0f)));
}

} // namespace

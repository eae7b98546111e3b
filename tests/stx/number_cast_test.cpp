// The saturating float-to-integer conversion used for every outside number.
#include "stx/number_cast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Runs one table of floats through saturate_cast for three integer types, then two doubles through
// the 64-bit form. Fractions are cut toward zero, NaN becomes 0, and values outside the target
// type stop at its nearest limit.
TEST(SaturateCast, TableOfCases) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float in;
        int32_t i32;
        uint32_t u32;
        int16_t i16;
    };
    // 2147483648 is one above INT32_MAX but fits uint32_t, so its row clamps in one column and
    // stays exact in the next.
    const Row rows[] = {
        {0.0f, 0, 0u, 0},
        {1.9f, 1, 1u, 1},
        {-1.9f, -1, 0u, -1},
        {nan, 0, 0u, 0},
        {inf, INT32_MAX, UINT32_MAX, INT16_MAX},
        {-inf, INT32_MIN, 0u, INT16_MIN},
        {2147483648.0f, INT32_MAX, 2147483648u, INT16_MAX},
        {-2147483648.0f, INT32_MIN, 0u, INT16_MIN},
        {4294967296.0f, INT32_MAX, UINT32_MAX, INT16_MAX},
        {40000.0f, 40000, 40000u, INT16_MAX},
        {3.0e38f, INT32_MAX, UINT32_MAX, INT16_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(stx::saturate_cast<int32_t>(row.in), row.i32);
        EXPECT_EQ(stx::saturate_cast<uint32_t>(row.in), row.u32);
        EXPECT_EQ(stx::saturate_cast<int16_t>(row.in), row.i16);
    }
    EXPECT_EQ(stx::saturate_cast<int64_t>(1e300), INT64_MAX);
    // This value lies just inside the 64-bit range, so it has to come through exactly instead of
    // being clamped.
    EXPECT_EQ(stx::saturate_cast<int64_t>(-9.2e18), -9200000000000000000LL);
}

} // namespace

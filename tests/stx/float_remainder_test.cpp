// The remainder by 32 gives the bits std::fmod gives: zeros of both signs, fractions, multiples of 32
// on either side, subnormals, values about 2^23 where the integer quotient stops, large values,
// infinities and NaN, and a seeded sweep over every magnitude.
#include "stx/float_remainder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

void ExpectSameBits(float v) {
    EXPECT_EQ(std::bit_cast<uint32_t>(stx::RemainderBy32(v)), std::bit_cast<uint32_t>(std::fmod(v, 32.0f)))
        << v;
}

TEST(RemainderBy32, GivesTheBitsFmodGives) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {0.0f,
                                       1.5f,
                                       31.999998f,
                                       32.0f,
                                       33.25f,
                                       64.0f,
                                       96.5f,
                                       511.75f,
                                       8191.9995f,
                                       8192.0f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::min(),
                                       1e-30f,
                                       8388607.5f,
                                       8388608.0f,
                                       8388609.0f,
                                       8388640.0f,
                                       16777215.0f,
                                       16777216.0f,
                                       1e9f,
                                       3e38f,
                                       std::numeric_limits<float>::max(),
                                       inf,
                                       std::numeric_limits<float>::quiet_NaN()};
    for (const float v : values) {
        ExpectSameBits(v);
        ExpectSameBits(-v);
    }
    uint32_t state = 2026;
    for (int k = 0; k < 200000; ++k) {
        state = state * 1664525u + 1013904223u;
        const float v = std::bit_cast<float>(state);
        ExpectSameBits(v);
        // Map coordinates, where most lookups fall.
        ExpectSameBits(static_cast<float>(state >> 8) / 1024.0f - 2048.0f);
    }
}

} // namespace

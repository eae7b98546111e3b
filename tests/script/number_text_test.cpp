// The concatenation form of numbers against printf, its definition, on whole and random floats.
#include "script/string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// The reference text: "%g" below 100000 and "%.0f" from there up. The test is on the signed value,
// so negative numbers all take "%g": 2000000 gives "2000000", but -2000000 gives "-2e+06".
std::string ByPrintf(float number) {
    char text[64];
    std::snprintf(text, sizeof text, number < 100000.0f ? "%g" : "%.0f", static_cast<double>(number));
    return text;
}

std::string Ours(float number) {
    char text[LuaConcatNumberBufferSize];
    // The returned length must agree with the terminator written into the buffer.
    size_t length = LuaFormatNumberForConcat(number, text);
    EXPECT_EQ(length, std::strlen(text));
    return text;
}

TEST(NumberTextTest, ConcatenationFormMatchesPrintfOnWholeAndRandomNumbers) {
    int mismatches = 0;
    auto check = [&](float number) {
        // The count rises only on a difference, and just the first nine are printed in detail.
        if (Ours(number) != ByPrintf(number) && ++mismatches < 10)
            ADD_FAILURE() << static_cast<double>(number) << ": " << Ours(number) << " vs "
                          << ByPrintf(number);
    };
    for (int n = -120000; n <= 120000; ++n)
        check(static_cast<float>(n));
    // 2147483520 is the largest float below 2^31, and 16777217 rounds to 16777216.
    for (float edge : {-0.0f, 0.0f, 2147483520.0f, 2147483648.0f, 16777217.0f, -99999.0f, -100000.0f,
                       99999.5f, 1e10f, -2000000.0f, 0.5f, -1e-3f, 3.4e38f})
        check(edge);
    std::mt19937 random(2024);
    for (int n = 0; n < 200000; ++n) {
        uint32_t bits = random();
        float number;
        std::memcpy(&number, &bits, sizeof number);
        // Infinities are still compared; only NaN is left out.
        if (!std::isnan(number)) check(number);
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

// Script values: size, integral-number detection and the key normalisation of hash parts.
#include "script/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LuaValueTest, StaysEightBytesWithTagBeforePayload) {
    EXPECT_EQ(sizeof(LuaValue), 8u);
    LuaValue v = LuaValue::Number(1.5f);
    EXPECT_EQ(v.tag, LuaTagNumber);
    EXPECT_EQ(v.AsNumber(), 1.5f);
}

// The range is that of int32_t, and its two ends differ: -2147483648 fits, while 2147483648 is one
// above the largest int32_t and is refused, as are infinities, NaN and fractions. Negative zero
// counts as index 0.
TEST(LuaValueTest, NumberToIndexAcceptsOnlyIntegralValuesInRange) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float number;
        bool integral;
        int32_t index;
    } cases[] = {
        {1.0f, true, 1},
        {2.5f, false, 0},
        {-0.0f, true, 0},
        {-3.0f, true, -3},
        {16777216.0f, true, 16777216},
        {2147483648.0f, false, 0},
        {-2147483648.0f, true, std::numeric_limits<int32_t>::min()},
        {inf, false, 0},
        {-inf, false, 0},
        {std::nanf(""), false, 0},
    };
    for (const Case& c : cases) {
        int32_t out = 0;
        EXPECT_EQ(LuaNumberToIndex(c.number, out), c.integral) << c.number;
        // The test leaves open what out holds after a refusal, so a caller must check the result
        // before using the index.
        if (c.integral) {
            EXPECT_EQ(out, c.index) << c.number;
        }
    }
}

TEST(LuaValueTest, RawEqualityComparesNumbersAsFloatsAndOthersByPayload) {
    EXPECT_TRUE(LuaRawEqual(LuaValue::Number(0.0f), LuaValue::Number(-0.0f)));
    EXPECT_FALSE(LuaRawEqual(LuaValue::Number(std::nanf("")), LuaValue::Number(std::nanf(""))));
    EXPECT_TRUE(LuaRawEqual(LuaValue::Nil(), LuaValue{LuaTagNil, 7}));
    EXPECT_FALSE(LuaRawEqual(LuaValue::Handle(1), LuaValue::Boolean(true)));
    EXPECT_TRUE(LuaRawEqual(LuaValue::Table(3), LuaValue::Table(3)));
}

// 0.0 and -0.0 are equal but differ in their bits, and NaN is unequal even to itself, so a key
// compared by payload needs one agreed form: both zeros give the bits of 0.0, and the two NaNs
// here share one pattern. A string's payload passes unchanged.
TEST(LuaValueTest, KeyNormalisationMakesEqualNumbersOneKey) {
    EXPECT_EQ(LuaNormalizeKey(LuaValue::Number(-0.0f)).payload, LuaValue::Number(0.0f).payload);
    EXPECT_EQ(LuaNormalizeKey(LuaValue::Number(-std::nanf("1"))).payload,
              LuaNormalizeKey(LuaValue::Number(std::nanf(""))).payload);
    EXPECT_EQ(LuaNormalizeKey(LuaValue::String(5)).payload, 5u);
}

TEST(LuaValueTest, TruthIsEverythingButNilAndFalse) {
    EXPECT_FALSE(LuaValue::Nil().IsTrue());
    EXPECT_FALSE(LuaValue::Boolean(false).IsTrue());
    EXPECT_TRUE(LuaValue::Boolean(true).IsTrue());
    // Zero is true, unlike in C++, so a script that tests a count must compare it with 0.
    EXPECT_TRUE(LuaValue::Number(0.0f).IsTrue());
    EXPECT_TRUE(LuaValue::Handle(0).IsTrue());
}

} // namespace

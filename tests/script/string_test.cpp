// Interned strings, their hash, the string table's growth and the number/text conversions.
#include "script_test_support.h"

#include "script/string.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// The hash written out as plainly as possible: a twin to check the fast version against.
uint32_t ReferenceHash(const std::string& text) {
    // Seeding with the length makes the empty text hash to 0, because the loop then has no byte to
    // read.
    uint32_t h = static_cast<uint32_t>(text.size());
    // Up to 31 bytes the step is 1 and every byte counts. At 64 bytes it is 3: i runs 64, 61 and
    // so on down to 4, so the first three bytes are not read.
    size_t step = (text.size() >> 5) + 1;
    for (size_t i = text.size(); i >= step; i -= step) {
        // The cast keeps high bytes positive: 0xff adds 255, where a signed char would be
        // sign-extended to 0xffffffff.
        uint32_t byte = static_cast<unsigned char>(text[i - 1]);
        h = h ^ ((h << 5) + (h >> 2) + byte);
    }
    return h;
}

TEST(LuaStringTest, HashMatchesTheWalkBackwardsInSteps) {
    std::string long64(64, 'x');
    for (size_t i = 0; i < long64.size(); ++i)
        long64[i] = static_cast<char>('a' + i % 26);
    for (const std::string& text : {std::string(""), std::string("a"), std::string("hello"),
                                    std::string("\xff\x80 high bytes"), long64, std::string(1000, 'q')}) {
        EXPECT_EQ(LuaHashText(text.data(), text.size()), ReferenceHash(text)) << text.size();
        // This form finds the length from the terminator, so the samples must not contain an
        // embedded NUL.
        EXPECT_EQ(LuaHashString(text.c_str()), ReferenceHash(text));
    }
    EXPECT_EQ(LuaHashText("", 0), 0u);
}

TEST(LuaStringTest, InterningReturnsOneObjectPerText) {
    test::OpenedState s;
    uint32_t a = s.global().NewStringFromText("abc");
    // The length cuts the text to its first three bytes, so it must meet the "abc" interned above.
    uint32_t b = s.global().NewString("abcdef", 3);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, s.global().NewStringFromText("abd"));
    LuaString& str = *s.global().String(a);
    EXPECT_EQ(str.length, 3u);
    EXPECT_STREQ(str.Text(), "abc");
    EXPECT_EQ(str.hash, LuaHashString("abc"));
    // Zero marks an ordinary string; the numbers of reserved words start at 1.
    EXPECT_EQ(str.reserved, 0u);
    // Embedded NULs are part of the text.
    uint32_t withNul = s.global().NewString("a\0b", 3);
    EXPECT_NE(withNul, s.global().NewString("a\0c", 3));
    EXPECT_EQ(s.global().String(withNul)->length, 3u);
}

// Long texts that differ only in their first bytes share the stored hash (it samples long texts);
// each must still be its own string, found again by its text, across the table's growth.
TEST(LuaStringTest, LongTextsDifferingNearTheStartStayDistinct) {
    test::OpenedState s;
    std::string tail;
    for (int i = 1; i <= 100; ++i)
        tail += "," + std::to_string(i);
    std::vector<uint32_t> made;
    // The 4 is the length of the prefix, "r" and three digits; rows stay within 100 to 399 so that
    // this holds.
    for (int row = 100; row < 400; ++row)
        made.push_back(s.global().NewString(("r" + std::to_string(row) + tail).c_str(), tail.size() + 4));
    // Each text is 296 bytes long, which gives a step of 296 / 32 + 1 = 10. The walk reads i =
    // 296, 286 and so on down to 16, so the row number in bytes 1 to 3 does not reach the hash.
    EXPECT_EQ(s.global().String(made[0])->hash, s.global().String(made[1])->hash);
    EXPECT_EQ(std::set<uint32_t>(made.begin(), made.end()).size(), made.size());
    for (int row = 100; row < 400; ++row) {
        std::string text = "r" + std::to_string(row) + tail;
        // Interning the text again must return the index from the first pass. With 300 such
        // strings in a table that starts at 32 buckets, this also searches chains that were
        // re-linked.
        uint32_t index = s.global().NewString(text.c_str(), text.size());
        EXPECT_EQ(index, made[row - 100]);
        EXPECT_EQ(s.global().String(index)->hash, LuaHashText(text.data(), text.size()));
    }
}

TEST(LuaStringTest, InternKeyMixesEveryByteAcrossItsLaneBoundaries) {
    // Lengths on each side of the short forms and the four-lane blocks: a byte that the key skipped
    // would put every text differing only there into one bucket chain.
    for (size_t length : {1u, 3u, 4u, 7u, 8u, 9u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 257u}) {
        std::string text(length, 'a');
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>('a' + i % 23);
        uint32_t key = LuaInternKey(text.data(), length);
        for (size_t i = 0; i < length; ++i) {
            std::string changed = text;
            // Flipping one bit guarantees a different byte at the same length, so an equal key
            // points to the byte named in the message.
            changed[i] = static_cast<char>(changed[i] ^ 0x40);
            EXPECT_NE(LuaInternKey(changed.data(), length), key) << "length " << length << ", byte " << i;
        }
        // Dropping the last byte must change the key too; for length 1 this compares against the
        // key of an empty text.
        EXPECT_NE(LuaInternKey(text.data(), length - 1), key) << "length " << length;
    }
}

TEST(LuaStringTest, ReservedWordsCarryTheirNumbersInTokenOrder) {
    test::OpenedState s;
    const char* words[] = {"and",      "break",  "do",     "else",  "elseif", "end",   "false", "for",
                           "function", "if",     "in",     "local", "var",    "keep",  "nil",   "not",
                           "or",       "repeat", "return", "then",  "true",   "until", "while"};
    // Word numbers start at 1 and the array at 0, hence n - 1. The array must hold at least
    // LuaReservedWordCount entries, or the loop reads past its end.
    for (uint32_t n = 1; n <= LuaReservedWordCount; ++n) {
        uint32_t index = s.global().NewStringFromText(words[n - 1]);
        EXPECT_EQ(s.global().String(index)->reserved, n) << words[n - 1];
        EXPECT_EQ(s.global().ReservedWord(n), index);
    }
}

TEST(LuaStringTest, BucketsDoubleWhenTheCountPassesThem) {
    // A bare global state, so that no library name counts among its strings.
    test::CapturedErrors errors;
    // The null argument gives this global state no owning LuaState, so the reserved words have to
    // be set up by hand on the next line.
    LuaGlobalState g(nullptr);
    g.InitReservedWords();
    ASSERT_EQ(g.StringBucketCount(), 32u);
    int made = 0;
    // The reserved words already count, so the loop only tops the table up to 32. A count equal to
    // the bucket count must not grow it; the 33rd string does.
    while (g.StringCount() < 32)
        g.NewStringFromText(("s" + std::to_string(made++)).c_str());
    EXPECT_EQ(g.StringBucketCount(), 32u);
    uint32_t thirtyThird = g.NewStringFromText("the 33rd");
    EXPECT_EQ(g.StringBucketCount(), 64u);
    // Every string is still found after the re-linking.
    EXPECT_EQ(g.NewStringFromText("the 33rd"), thirtyThird);
    for (int i = 0; i < made; ++i) {
        uint32_t count = g.StringCount();
        g.NewStringFromText(("s" + std::to_string(i)).c_str());
        // An unchanged count proves that the string was found: a lookup broken by the re-linking
        // would add a second copy.
        EXPECT_EQ(g.StringCount(), count);
    }
    // Ends at a count of 65, the first one past 64 buckets. The "t" prefix keeps these texts apart
    // from the "s" ones.
    while (g.StringCount() <= 64)
        g.NewStringFromText(("t" + std::to_string(made++)).c_str());
    EXPECT_EQ(g.StringBucketCount(), 128u);
}

TEST(LuaStringTest, NumbersBecomeTextInTheApiAndConcatenationForms) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float number;
        const char* api;
        const char* concat;
    } cases[] = {
        {1.0f / 3.0f, "0.33333", "0.333333"},
        {123456.0f, "1.2346e+05", "123456"},
        {1e10f, "1e+10", "10000000000"},
        {-2000000.0f, "-2e+06", "-2e+06"},
        {99999.0f, "99999", "99999"},
        {100000.0f, "1e+05", "100000"},
        {0.0f, "0", "0"},
        {-0.5f, "-0.5", "-0.5"},
        {FLT_MAX, "3.4028e+38", "340282346638528859811704183484516925440"},
        {-FLT_MAX, "-3.4028e+38", "-3.40282e+38"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
    };
    // The API form keeps five significant digits and the concatenation form six. In the latter,
    // large positive whole numbers are written out in full, as 1e10 shows, while negative ones
    // keep the exponent: -2000000 gives "-2e+06".
    for (const Case& c : cases) {
        char api[LuaApiNumberBufferSize];
        char concat[LuaConcatNumberBufferSize];
        // The formatter returns the length, which bounds the string, so the check does not rely on
        // a terminator in the buffer.
        EXPECT_EQ(std::string(api, LuaFormatNumberForApi(c.number, api)), c.api) << c.number;
        EXPECT_EQ(std::string(concat, LuaFormatNumberForConcat(c.number, concat)), c.concat) << c.number;
    }
    char concat[LuaConcatNumberBufferSize];
    std::string nan(concat, LuaFormatNumberForConcat(std::nanf(""), concat));
    // Only the substring is checked, because C libraries differ in the sign and suffix they print
    // for a NaN.
    EXPECT_NE(nan.find("nan"), std::string::npos);
}

TEST(LuaStringTest, ConcatenationConvertsNumbersAndBooleansInPlace) {
    test::OpenedState s;
    struct Case {
        LuaValue value;
        bool converts;
        const char* text;
    } cases[] = {
        {LuaValue::Boolean(true), true, "true"},
        {LuaValue::Boolean(false), true, "false"},
        {LuaValue::Number(1.0f / 3.0f), true, "0.333333"},
        {LuaValue::Number(123456.0f), true, "123456"},
        {LuaValue::Nil(), false, ""},
        {LuaValue::Handle(1), false, ""},
    };
    for (Case& c : cases) {
        // Works on a copy, since conversion overwrites the value in place and the original tag is
        // needed for the comparison below.
        LuaValue value = c.value;
        EXPECT_EQ(LuaValueToText(s.global(), value), c.converts) << c.text;
        if (c.converts) {
            EXPECT_EQ(test::StringOf(s.state, value), c.text);
        }
        if (!c.converts) {
            EXPECT_EQ(value.tag, c.value.tag);
        }
    }
    LuaValue text = LuaValue::String(s.global().NewStringFromText("x"));
    // A value that is already a string also counts as converted, and its text stays the same.
    EXPECT_TRUE(LuaValueToText(s.global(), text));
    EXPECT_EQ(test::StringOf(s.state, text), "x");
}

TEST(LuaStringTest, ApiConversionInternsTheText) {
    test::OpenedState s;
    uint32_t index = s.global().NumberToString(0.25f);
    EXPECT_EQ(index, s.global().NewStringFromText("0.25"));
}

TEST(LuaStringTest, TextToNumberFollowsTheNumeralRules) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"12", true, 12.0f},       {"12 ", true, 12.0f},
        {"12\t\r\n", true, 12.0f}, {"12abc", false, 0.0f},
        {"", false, 0.0f},         {"abc", false, 0.0f},
        {"1.5e3", true, 1500.0f},  {".5", true, 0.5f},
        {"0.1", true, 0.1f},       {"1e39", true, std::numeric_limits<float>::infinity()},
        {"12 x", false, 0.0f},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a call that reports success without writing the result is caught.
        float out = -1.0f;
        EXPECT_EQ(LuaTextToNumber(c.text, out), c.ok) << c.text;
        // On failure the output is left unchecked. Trailing white space is accepted but other
        // trailing text is not, and 1e39, too large for a float, still succeeds as infinity.
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

TEST(LuaStringTest, CompareOrdersByUnsignedBytesThenLength) {
    test::OpenedState s;
    auto str = [&](const std::string& text) -> const LuaString& {
        // Passing the size keeps embedded NULs, so "a\0b" enters the table with all three bytes.
        return *s.global().String(s.global().NewString(text.data(), text.size()));
    };
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {
        {"a", "ab", -1}, {"b", "ab", 1},   {"ab", "ab", 0},
        {"", "a", -1},   {"\x80", "a", 1}, {std::string("a\0b", 3), std::string("a\0c", 3), -1},
    };
    for (const Case& c : cases) {
        int result = LuaStringCompare(str(c.a), str(c.b));
        // Reduces the result to -1, 0 or 1, because only its sign is under test. "\x80" must sort
        // after "a" (128 against 97; as signed chars it would come first), and the last row would
        // compare equal if the comparison stopped at the NUL.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

} // namespace

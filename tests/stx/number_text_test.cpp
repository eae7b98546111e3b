// Number text conversions: what they accept, what they reject, and the fixed float format.
#include "stx/number_text.h"

#include "stx/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pins down the number text conversions in both directions with tables of accepted and rejected
// input. string_to_float and string_to_int convert the whole text or throw cast_exception, but
// differ at the edges: the float form takes empty text and a leading space, the integer form
// refuses both. float_to_string is checked for its fixed six decimals.
TEST(StringToFloat, ConvertsTheWholeTextOrThrows) {
    EXPECT_EQ(stx::string_to_float(" 2.5"), 2.5f);
    EXPECT_EQ(stx::string_to_float(""), 0.0f);
    EXPECT_EQ(stx::string_to_float("-1e3"), -1000.0f);
    EXPECT_EQ(stx::string_to_float("1e300"), INFINITY) << "beyond float range narrows to infinity";
    EXPECT_EQ(stx::string_to_float("-inf"), -INFINITY);
    EXPECT_TRUE(std::isnan(stx::string_to_float("nan")));
    // A leading space is accepted above, but a trailing one is not, and a lone space is an error
    // although empty text gives 0.
    for (const char* bad : {"2.5 ", "abc", " ", "1.5x", "--1"})
        EXPECT_THROW(stx::string_to_float(bad), stx::cast_exception) << bad;
    // The explicit length keeps the embedded zero in the string; a conversion that stopped there
    // would see "1" and accept it. The literal is split because "\02" would be read as one octal
    // escape.
    EXPECT_THROW(stx::string_to_float(std::string("1\0"
                                                  "2",
                                                  3)),
                 stx::cast_exception);
}

TEST(StringToInt, AcceptsDigitsOfItsBase) {
    struct Row {
        const char* text;
        int base;
        int32_t expected;
    };
    // Leading zeros do not count toward overflow, and the lowest accepted value is -2147483647.
    const Row cases[] = {{"ff", 16, 255},
                         {"FF", 16, 255},
                         {"-10", 10, -10},
                         {"0", 10, 0},
                         {"2147483647", 10, 2147483647},
                         {"-2147483647", 10, -2147483647},
                         {"7fffffff", 16, 2147483647},
                         {"000000000000000000012", 10, 12}};
    for (const Row& row : cases)
        EXPECT_EQ(stx::string_to_int(row.text, row.base), row.expected) << row.text;
}

TEST(StringToInt, RejectsEverythingElse) {
    struct Row {
        const char* text;
        int base;
    };
    // -2147483648 is refused although int32_t could hold it, since the limit is the same on both
    // sides of zero. Hex 80000000 is 2147483648 and must not wrap to a negative number. The very
    // long rows exceed 64 bits too, so checking the range only after the last digit would not be
    // enough.
    const Row cases[] = {{"2147483648", 10},
                         {"-2147483648", 10},
                         {"12a", 10},
                         {"-", 10},
                         {"", 10},
                         {"+1", 10},
                         {" 1", 10},
                         {"1 ", 10},
                         {"80000000", 16},
                         {"0x10", 16},
                         {"g", 16},
                         {"--1", 10},
                         {"99999999999999999999999999999999", 10},
                         {"ffffffffffffffffffff", 16}};
    for (const Row& row : cases)
        EXPECT_THROW(stx::string_to_int(row.text, row.base), stx::cast_exception) << row.text;
}

TEST(FloatToString, SixDigitsAfterThePoint) {
    struct Row {
        float value;
        const char* text;
    };
    const Row cases[] = {
        {1.5f, "1.500000"}, {-3.0f, "-3.000000"}, {0.0000004f, "0.000000"}, {100.0f, "100.000000"}};
    for (const Row& row : cases)
        EXPECT_EQ(stx::float_to_string(row.value), row.text);
    // 3.4e38 has 39 digits before the point; with the point and six decimals that makes 46
    // characters, so a small fixed buffer would not do.
    EXPECT_EQ(stx::float_to_string(3.4e38f).size(), 46u);
}

} // namespace

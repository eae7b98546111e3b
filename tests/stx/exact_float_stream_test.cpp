// Floats written through an exact-float stream read back to the same float; short numbers keep their
// short form.
#include "stx/exact_float_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

std::string Written(float value) {
    std::ostringstream out;
    // The setting belongs to the stream and must be made before the value is written; a new stream
    // for each call keeps cases apart.
    stx::write_exact_floats(out);
    out << value;
    return out.str();
}

TEST(ExactFloatStream, ShortNumbersKeepTheirFormAndLongOnesKeepTheirDigits) {
    // The text is the shortest that reads back to the same float, so 1234.5678f ends in 77: that
    // already identifies it.
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.5f, "0.5"},
                 {100.0f, "100"},
                 {-3.0f, "-3"},
                 {0.1f, "0.1"},
                 {1234.5678f, "1234.5677"},
                 {-0.0f, "-0"},
                 {1e20f, "1e+20"},
                 {3.4028235e38f, "3.4028235e+38"}};
    for (const auto& c : cases)
        EXPECT_EQ(Written(c.value), c.text) << c.text;
    // An ordinary stream keeps six significant digits.
    std::ostringstream plain;
    plain << 1234.5678f;
    EXPECT_EQ(plain.str(), "1234.57"); // what an ordinary stream loses
}

TEST(ExactFloatStream, EveryFloatReadsBackExactly) {
    uint32_t bits = 12345;
    for (int i = 0; i < 100000; ++i) {
        // Unsigned wraparound is intended. Using the bits as a float reaches both signs and all
        // sizes, subnormals included.
        bits = bits * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN differs from itself, and infinity minus infinity is NaN, which is not 0.
        if (!(value == value) || value - value != 0.0f) continue; // NaN and infinities keep the usual form
        const std::string text = Written(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
}

TEST(ExactFloatStream, NumbersThatAreNoFloatKeepTheStreamsForm) {
    std::ostringstream out;
    stx::write_exact_floats(out);
    // 0.1 is a double here, not a float.
    out << 0.1 << " " << 7 << " "
        << "text";
    EXPECT_EQ(out.str(), "0.1 7 text");
}

} // namespace

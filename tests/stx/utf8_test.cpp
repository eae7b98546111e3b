// UTF-8 encoding, decoding, positions and editing, with malformed text.
#include "stx/utf8.h"

#include <gtest/gtest.h>

namespace {

// Fixes how the UTF-8 helpers treat whole code points, malformed bytes and positions beyond the
// end. Most checks share this constant sample, whose three code points take one, two and three
// bytes, so they begin at bytes 0, 1 and 3 and the text ends at byte 6. Tests that edit work on a
// copy. Malformed input is decoded as far as it goes or clamped, and no error is raised.
const std::string sample = "a\xC3\xA9\xE2\x82\xAC"; // a, e acute, euro sign

TEST(Utf8Encode, ByTheStandardRanges) {
    struct Row {
        uint32_t codePoint;
        std::string bytes;
    };
    // The values sit on both sides of each change in length, such as 0x7FF with two bytes and
    // 0x800 with three. Zero needs the counted constructor, since a plain literal would give an
    // empty string.
    const Row cases[] = {{0x7F, "\x7F"},
                         {0x80, "\xC2\x80"},
                         {0x7FF, "\xDF\xBF"},
                         {0x800, "\xE0\xA0\x80"},
                         {0xFFFF, "\xEF\xBF\xBF"},
                         {0x10000, "\xF0\x90\x80\x80"},
                         {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                         {0, std::string(1, '\0')}};
    for (const Row& row : cases) {
        EXPECT_EQ(stx::utf8_encode(row.codePoint), row.bytes) << std::hex << row.codePoint;
        EXPECT_EQ(stx::utf8_decode(row.bytes.c_str()), row.codePoint) << std::hex << row.codePoint;
    }
}

TEST(Utf8Decode, MalformedInputGivesPartialValues) {
    struct Row {
        std::string bytes;
        uint32_t codePoint;
    };
    // The lead byte gives its low bits and each continuation adds six. E2 82 stops early with 2 *
    // 64 + 2 = 0x82, and in the five-byte form the 8 from the second byte ends up shifted by 18
    // bits, which is 0x200000.
    const Row cases[] = {
        {"\x80", 0x80}, // continuation byte as a lead
        {"\xC3", 0x03}, // truncated by the terminating zero
        {"\xE2\x82"
         "A",
         0x82},              // stops at a byte that is not a continuation
        {"\xC0\x80", 0},     // overlong forms are not rejected
        {"\xFF\x80\x80", 0}, // eight leading ones keep no bits of their own
        {"\xF8\x88\x80\x80\x80", 0x200000},
    };
    for (const Row& row : cases)
        EXPECT_EQ(stx::utf8_decode(row.bytes.c_str()), row.codePoint);
}

TEST(Utf8Positions, LengthSubstringsAndByteIndices) {
    EXPECT_EQ(stx::utf8_length(sample), 3u);
    EXPECT_EQ(stx::utf8_substr(sample, 1, 1), "\xC3\xA9");
    EXPECT_EQ(stx::utf8_substr(sample, 1, stx::utf8_npos), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(stx::utf8_substr(sample, 2, 5), "\xE2\x82\xAC") << "fewer at the end";
    EXPECT_EQ(stx::utf8_substr(sample, 9, 1), "") << "a position past the end is clamped";
    EXPECT_EQ(stx::utf8_index_of_byte(sample, 3), 2u);
    // Byte 2 is the second byte of the accented letter, so the answer is the code point that
    // begins after it.
    EXPECT_EQ(stx::utf8_index_of_byte(sample, 2), 2u) << "inside a code point";
    EXPECT_EQ(stx::utf8_index_of_byte(sample, stx::utf8_npos), stx::utf8_npos);
    EXPECT_EQ(stx::utf8_index_of_byte(sample, 100), 3u);
    std::string destination = ">";
    // The piece is appended to what the destination holds, and the 2 counts code points: three
    // bytes are added.
    stx::utf8_substr_bytes(destination, sample, 0, 2);
    EXPECT_EQ(destination, ">a\xC3\xA9");
    EXPECT_EQ(stx::utf8_substr_bytes(sample, 2, 1), "\xE2\x82\xAC");
    char buffer[8];
    // The count comes before the position here, the reverse of utf8_substr. The result is the
    // number of bytes written, 2 + 3, and the string below is built from that number rather than
    // from a terminating zero.
    EXPECT_EQ(stx::utf8_copy(sample, buffer, 2, 1), 5u);
    EXPECT_EQ(std::string(buffer, 5), "\xC3\xA9\xE2\x82\xAC");
}

TEST(Utf8Positions, PreviousCodePoint) {
    struct Row {
        int32_t index;
        int32_t previous;
    };
    // Both numbers are byte offsets. The end, 6, and an offset inside the euro sign, 5, both lead
    // back to byte 3; 99 is treated like the end, and -1 says that nothing comes before.
    const Row cases[] = {{-1, -1}, {0, -1}, {1, 0}, {3, 1}, {6, 3}, {5, 3}, {99, 3}};
    for (const Row& row : cases)
        EXPECT_EQ(stx::utf8_prev(sample, row.index), row.previous) << row.index;
    EXPECT_EQ(stx::utf8_prev("\x80\x80", 2), 0) << "stray continuation bytes stop at the start";
}

TEST(Utf8Edit, InsertEraseReplace) {
    std::string text = sample;
    stx::utf8_erase(text, 0, 1);
    EXPECT_EQ(text, "\xC3\xA9\xE2\x82\xAC");
    stx::utf8_insert(text, stx::utf8_npos, 'z');
    EXPECT_EQ(text, "\xC3\xA9\xE2\x82\xAC"
                    "z");
    stx::utf8_insert(text, 1, 0x10000);
    EXPECT_EQ(text, "\xC3\xA9\xF0\x90\x80\x80\xE2\x82\xAC"
                    "z");
    // Two code points, seven bytes in all, give way to a single byte, so the text has to shrink.
    stx::utf8_replace(text, 1, 2, 'q');
    EXPECT_EQ(text, "\xC3\xA9qz");
    stx::utf8_erase(text, 1, stx::utf8_npos);
    EXPECT_EQ(text, "\xC3\xA9");
    stx::utf8_insert(text, 50, 'e');
    EXPECT_EQ(text, "\xC3\xA9"
                    "e")
        << "a position past the end inserts at the end";
    // An erase that starts past the end removes nothing.
    stx::utf8_erase(text, 7, 3);
    EXPECT_EQ(text, "\xC3\xA9"
                    "e");
}

TEST(Utf8Iterator, StepsAndDistances) {
    const std::string text = sample;
    stx::utf8_iterator begin(text);
    stx::utf8_iterator second = begin + 1;
    EXPECT_EQ(second.byte() - text.data(), 1);
    EXPECT_EQ(*second, 0xE9u);
    stx::utf8_iterator end = begin + 3;
    EXPECT_TRUE(end.at_end());
    EXPECT_EQ((begin + 10).byte(), end.byte()) << "never past the end";
    EXPECT_EQ((second + 0).byte(), second.byte());
    // Zero and negative steps leave the iterator where it is; it cannot be moved backwards this
    // way.
    EXPECT_EQ((second + -4).byte(), second.byte());
    // Distances count code points, not bytes: the ends are six bytes apart.
    EXPECT_EQ(end - begin, 3);
    EXPECT_EQ(begin - end, -3);
    EXPECT_EQ(second - second, 0);
    stx::utf8_iterator step = second;
    ++step;
    EXPECT_EQ(step.byte() - text.data(), 3);
}

TEST(Utf8Skip, StopsAtTheEndAndPassesContinuations) {
    const std::string text = "\x80\x80"
                             "ab";
    // Even zero steps move off stray continuation bytes, to the next byte that can begin a code
    // point.
    EXPECT_EQ(stx::utf8_skip(text, text.data(), 0) - text.data(), 2);
    EXPECT_EQ(stx::utf8_skip(text, text.data(), 1) - text.data(), 2)
        << "the first step swallows the stray run";
    EXPECT_EQ(stx::utf8_skip(text, text.data(), 2) - text.data(), 3);
    EXPECT_EQ(stx::utf8_skip(text, text.data(), 100) - text.data(), 4);
    EXPECT_EQ(stx::utf8_length(text), 2u) << "stray continuation bytes are not counted";
    const std::string truncated = "a\xE2\x82";
    // The cut-off sequence counts as one code point, and taking it as a substring returns the two
    // bytes it has without reading past the end.
    EXPECT_EQ(stx::utf8_length(truncated), 2u);
    EXPECT_EQ(stx::utf8_substr(truncated, 1, 1), "\xE2\x82");
}

} // namespace

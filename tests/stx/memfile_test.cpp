// The memory writer and the memory reader, over plain buffers.
#include "stx/memfile.h"

#include "stx/stream_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using past_end = stx::abstract_reader::past_end_exception;

// Checks the in-memory writer and reader, then the length-prefixed text and fixed-width value
// helpers that run on top of them. The writer tests append and compare the collected bytes; the
// reader tests move a position through ten bytes and expect past_end for anything outside that
// range. The stream tests build their bytes with the writer and, for the round trip, hand the same
// bytes to a reader, so both directions have to agree on the layout.
TEST(MemfileWriter, AppendsEveryWrite) {
    stx::memfile::writer out(16);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(out.write("abc", 3), 3u);
    EXPECT_EQ(out.write("de", 2), 2u);
    // A null pointer is allowed with length zero; the size of 5 checked next is 3 + 2, so this
    // write adds nothing.
    EXPECT_EQ(out.write(nullptr, 0), 0u);
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(out.position(), 5);
    EXPECT_EQ(std::string(out.bytes().begin(), out.bytes().end()), "abcde");
}

TEST(MemfileReader, ReadsAndSeeksWithinItsRange) {
    const char bytes[] = "0123456789";
    // The length of 10 leaves out the literal's terminating zero, which is the eleventh byte of
    // the array.
    stx::memfile::reader in(bytes, 10);
    char buffer[4] = {};
    in.read(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_EQ(in.position(), 3);
    // Both seeks return the position held before the move: from 3, seek_by(4) returns 3 and lands
    // at 7, which seek_to(10) then returns.
    EXPECT_EQ(in.seek_by(4), 3);
    EXPECT_EQ(in.seek_to(10), 7);
    EXPECT_EQ(in.position(), 10);
    // Position 10, just behind the last byte, is a valid place to stand; only reading from it
    // throws.
    EXPECT_THROW(in.read(buffer, 1), past_end);
    EXPECT_EQ(in.seek_to(0), 10);
}

TEST(MemfileReader, OutOfRangeKeepsThePosition) {
    const char bytes[] = "0123456789";
    stx::memfile::reader in(bytes, 10);
    in.seek_to(5);
    char buffer[16];
    struct Move {
        const char* what;
        std::function<void()> action;
    };
    // The reader stands at 5 of 10, so the small moves miss the range by one: 5 + 6 = 11 and 5 - 6
    // = -1. The extreme values catch 32-bit wrap-around, where 5 + 0xFFFFFFFF would become 4 and
    // look valid.
    const Move moves[] = {
        {"read past end", [&] { in.read(buffer, 6); }},
        {"huge read", [&] { in.read(buffer, 0xFFFFFFFFu); }},
        {"seek before begin", [&] { in.seek_to(-1); }},
        {"seek after end", [&] { in.seek_to(11); }},
        {"seek by before begin", [&] { in.seek_by(-6); }},
        {"seek by after end", [&] { in.seek_by(6); }},
        {"seek by extreme", [&] { in.seek_by(INT32_MIN); }},
    };
    for (const Move& move : moves) {
        EXPECT_THROW(move.action(), past_end) << move.what;
        EXPECT_EQ(in.position(), 5) << move.what;
    }
}

TEST(StreamIo, TextWithSixteenBitLengthRoundTrips) {
    stx::memfile::writer out;
    stx::write_string16(out, "abc");
    stx::write_string16(out, "");
    stx::write_value<uint32_t>(out, 0x01020304u);
    // The length is two bytes, low byte first, with no terminator behind the text, so the empty
    // text is just two zero bytes. The 32-bit value also goes low byte first.
    const std::vector<uint8_t> expected = {3, 0, 'a', 'b', 'c', 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(out.bytes(), expected);

    stx::memfile::reader in(out.bytes().data(), out.size());
    std::string first, second = "kept";
    stx::read_string16(in, first);
    stx::read_string16(in, second);
    EXPECT_EQ(first, "abc");
    // A stored length of zero leaves the target string untouched, so a reused string keeps its old
    // content.
    EXPECT_EQ(second, "kept");
    EXPECT_EQ(stx::read_value<uint32_t>(in), 0x01020304u);
}

TEST(StreamIo, TruncatedTextThrowsAndOverlongTextIsCut) {
    // The prefix promises five characters and two follow; the throw has to come before the target
    // string is changed.
    const uint8_t truncated[] = {5, 0, 'a', 'b'};
    stx::memfile::reader in(truncated, sizeof truncated);
    std::string text = "kept";
    EXPECT_THROW(stx::read_string16(in, text), past_end);
    EXPECT_EQ(text, "kept");

    stx::memfile::writer out;
    // 70000 does not fit the 16-bit length, so the text is cut to 65535 characters and the prefix
    // reads FF FF.
    stx::write_string16(out, std::string(70000, 'x'));
    EXPECT_EQ(out.size(), 2u + 65535u);
    EXPECT_EQ(out.bytes()[0], 0xFF);
    EXPECT_EQ(out.bytes()[1], 0xFF);
}

} // namespace

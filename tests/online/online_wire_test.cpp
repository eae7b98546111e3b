// The online messages' field forms, the login messages and the server address text.
#include "base/engine_log.h"
#include "online/login_messages.h"
#include "online/online_wire.h"
#include "online/server_address.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

#include "online_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using namespace online_wire;

// The callers pass named vectors that outlive the reader, not temporaries.
stx::memfile::reader Over(const std::vector<uint8_t>& bytes) {
    return stx::memfile::reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(OnlineWire, SevenBitGroupCountsReadLeastSignificantGroupFirst) {
    // The low bit of each byte says whether another follows, and the upper seven bits are the
    // group. 0x08 ends at once with 4. In 0x03, 0x02 the groups are 1 and 1, giving 1 + (1 << 7) =
    // 129. Four 0xFF bytes fill 28 bits and 0x1E adds the last four.
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t count;
    } cases[] = {
        {{0x08}, 4},
        {{0x03, 0x02}, 129},
        {{0x00}, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1E}, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        auto in = Over(c.bytes);
        EXPECT_EQ(ReadVarCount(in), c.count);
        // Writing the count back must give the same bytes, so each case checks both directions.
        stx::memfile::writer out;
        WriteVarCount(out, c.count);
        EXPECT_EQ(out.bytes(), c.bytes);
    }
}

TEST(OnlineWire, CountsTheMessageCannotHoldAreRefusedBeforeReading) {
    // In the second row the fifth byte carries the group 0x3F, which would reach past bit 31. In
    // the third, 0x0A shifted right by one claims 5 bytes.
    const std::vector<std::vector<uint8_t>> refused[] = {
        {{0x01, 0x01, 0x01, 0x01, 0x01, 0x00}}, // a sixth count byte
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},       // more than 32 bits
        {{0x0A, 'a', 'b'}},                     // 5 bytes claimed, 2 left
        {{0x01}},                               // the count runs off the end
    };
    for (const auto& bytes : refused) {
        // Each row is a list with a single byte string in it, hence the index 0.
        auto in = Over(bytes[0]);
        EXPECT_THROW(ReadStrV(in), stx::abstract_reader::past_end_exception);
    }
    // The count is 0xFFFFFFFF with one byte left. A check that added it to position 4 in 32 bits
    // would wrap to 3 and let it pass.
    const std::vector<uint8_t> longStr32 = {0xFF, 0xFF, 0xFF, 0xFF, 'x'};
    auto in = Over(longStr32);
    EXPECT_THROW(ReadStr32(in), stx::abstract_reader::past_end_exception);
    EXPECT_EQ(in.position(), 4); // only the count was taken
}

TEST(OnlineWire, IntegersAreLittleEndian) {
    // The 14 bytes are exactly 2 + 4 + 8, so the single byte asked for at the end is already past
    // the end.
    const std::vector<uint8_t> bytes = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8};
    auto in = Over(bytes);
    EXPECT_EQ(ReadU16(in), 0x1234);
    EXPECT_EQ(ReadU32(in), 0x12345678u);
    EXPECT_EQ(ReadU64(in), 0x0807060504030201ull);
    EXPECT_THROW(ReadU8(in), stx::abstract_reader::past_end_exception);
}

TEST(LoginMessages, LoginCarriesVersionIdAndTheNameWithoutCount) {
    const stx::memfile::writer message = EncodeLogin({38, 0x0110000100000007ull, "Ann"});
    // After the identifier come the version in two bytes and the id in eight, both lowest byte
    // first. The name needs no count because it runs to the end of the message.
    const std::vector<uint8_t> expected = {134, 38, 0, 7, 0, 0, 0, 1, 0, 0x10, 0x01, 'A', 'n', 'n'};
    EXPECT_EQ(message.bytes(), expected);
}

TEST(LoginMessages, SuccessReplyRoundTripsAndARepeatedKeyKeepsItsLastValue) {
    // Result 0, then "Bob" and "e" with plain one-byte counts (3 is not shifted as in the
    // seven-bit form), then 9 referrals and two pairs, (5, 1) and (5, 2). The later pair
    // overwrites the earlier, so one entry remains.
    const std::vector<uint8_t> bytes = {0, 3, 'B', 'o', 'b', 1, 'e', 9, 0, 0, 0, 2, 0, 0, 0, 5,
                                        0, 0, 0,   1,   0,   0, 0,   5, 0, 0, 0, 2, 0, 0, 0};
    auto in = Over(bytes);
    const LoginReply reply = DecodeLoginReply(in);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.userName, "Bob");
    EXPECT_EQ(reply.email, "e");
    EXPECT_EQ(reply.referralCount, 9u);
    EXPECT_EQ(reply.onlineValues, (std::map<uint32_t, uint32_t>{{5, 2}}));
}

TEST(LoginMessages, ShortOrLyingRepliesThrow) {
    // A pair takes eight bytes. The third row has two bytes left for its claimed pairs, and the
    // last row holds a key without its value.
    const std::vector<std::vector<uint8_t>> replies = {
        {},                                                  // the result is missing
        {0, 3, 'B'},                                         // the name runs off the end
        {0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}, // 2^31 pairs claimed
        {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0},       // one pair, half there
    };
    for (const auto& bytes : replies) {
        auto in = Over(bytes);
        EXPECT_THROW(DecodeLoginReply(in), stx::abstract_reader::past_end_exception);
    }
}

TEST(LoginMessages, EveryFailedResultHasItsText) {
    // Results without a text of their own share "misc error". Zero is left out because it means
    // success.
    const std::pair<uint8_t, const char*> cases[] = {
        {1, "already logged in"}, {2, "no name"},    {3, "name in use"},
        {4, "name invalid"},      {5, "banned"},     {8, "wait"},
        {6, "misc error"},        {9, "misc error"}, {255, "misc error"},
    };
    for (const auto& [result, text] : cases)
        EXPECT_STREQ(LoginResultText(result), text) << int(result);
}

TEST(ServerAddressText, SplitsAtTheFirstBar) {
    // Without a bar the default port 30851 applies, but a bar with nothing after it gives 0.
    // Parsing skips blanks and a plus sign and stops at the first other character, so " +77x" is
    // 77; a number too large stays at the highest 32-bit value. Line ends are kept in the host.
    const struct {
        const char* text;
        const char* host;
        uint32_t port;
    } cases[] = {
        {"10.1.2.3|40000", "10.1.2.3", 40000},
        {"10.1.2.3|", "10.1.2.3", 0},
        {"10.1.2.3", "10.1.2.3", 30851},
        {"10.1.2.3\r\n", "10.1.2.3\r\n", 30851},
        {"h| +77x", "h", 77},
        {"h|1|2", "h", 1},
        {"h|99999999999999999999", "h", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        const ServerAddress address = SplitServerAddress(c.text, DefaultServerPort);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
}

TEST(ServerAddressText, HostsAndPortsAreChecked) {
    EXPECT_TRUE(ValidServerHost("game-1.example.net"));
    EXPECT_TRUE(ValidServerHost("10.1.2.3"));
    for (const char* host : {"", "a b", "x\n", "a/b", "h:1", "\x01"})
        EXPECT_FALSE(ValidServerHost(host)) << host;
    // DNS names hold at most 253 characters, so this is one too many.
    EXPECT_FALSE(ValidServerHost(std::string(254, 'a')));
    EXPECT_TRUE(ValidServerPort(1));
    EXPECT_TRUE(ValidServerPort(65535));
    EXPECT_FALSE(ValidServerPort(0));
    // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, a usable port. The check
    // therefore needs the full value.
    EXPECT_FALSE(ValidServerPort(65536));
    EXPECT_FALSE(ValidServerPort(70000));
}

class ServerAddressFiles : public ::testing::Test {
protected:
    // Members are built before this body runs, so the relative folders are created inside the
    // temporary one.
    ServerAddressFiles() {
        std::filesystem::create_directories("work");
        std::filesystem::create_directories("user");
    }
    test::ScopedTempFolder folder;
    // Declared after the folder, so the engine is unloaded, and its log closed, before the folder
    // goes.
    online_test::LoadedEngine engine;
};

TEST_F(ServerAddressFiles, TheWorkingFolderComesFirstThenTheUserFolder) {
    EXPECT_FALSE(LoadServerAddress("work", "user"));
    test::WriteFile("user/server_address.txt", "10.0.0.2|4000");
    auto loaded = LoadServerAddress("work", "user");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->host, "10.0.0.2");
    EXPECT_EQ(loaded->port, 4000u);
    // The user file still exists, so the result shows which one wins. Having no bar, this text
    // takes the default port.
    test::WriteFile("work/server_address.txt", "10.0.0.1");
    loaded = LoadServerAddress("work", "user");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->host, "10.0.0.1");
    EXPECT_EQ(loaded->port, 30851u);
}

TEST_F(ServerAddressFiles, PortsOutsideTheRangeAreRefusedWithALogLine) {
    for (const char* text : {"10.1.2.3|", "10.1.2.3|70000", "10.1.2.3|-5"}) {
        test::WriteFile("work/server_address.txt", text);
        // A valid user file is present each time: a refused file in the working folder ends the
        // search instead of falling back to the next.
        test::WriteFile("user/server_address.txt", "10.0.0.2|4000");
        EXPECT_FALSE(LoadServerAddress("work", "user")) << text;
    }
    EXPECT_TRUE(test::LogHas("Refused work\\server_address.txt: port 70000 is outside 1-65535"));
}

} // namespace

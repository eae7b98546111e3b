// The stand-in's frames, punch datagrams, plugin messages, address and GUID text forms and records.
#include "raknet/nat_punchthrough_messages.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_types.h"
#include "raknet/raknet_wire.h"
#include "raknet/udp_proxy_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RakNet;
using wire::FrameError;

// Covers each kind of frame at and around its size limits. The table compares only the error; the
// decoded GUID is checked once at the end.
TEST(RakNetWire, ParseFrameChecksEverySizeAndIdentifier) {
    // The limit counts the bytes after the kind byte. A frame of limit + 1 bytes is therefore the
    // largest allowed, and limit + 2 is one byte too many.
    std::vector<uint8_t> oversized(wire::kMaximumMessageBytes + 2, 0);
    oversized[0] = 3;
    oversized[1] = ID_USER_PACKET_ENUM;
    std::vector<uint8_t> largest(wire::kMaximumMessageBytes + 1, 0);
    largest[0] = 3;
    largest[1] = ID_USER_PACKET_ENUM;
    const auto hello = wire::MakeHello(0x0102030405060708ull);
    auto longHello = hello;
    longHello.push_back(0);
    // One kind byte and one character more than the longest password.
    std::vector<uint8_t> longPassword(wire::kLongestPassword + 2, 'p');
    longPassword[0] = 5;
    auto otherVersion = hello;
    otherVersion[1] = 2;
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
        FrameError expected;
    };
    // The first byte selects the kind: 1 hello, 2 refusal, 3 message, 4 plugin message, 5
    // password. A message may not carry an identifier the peer uses for its own notices, or a
    // remote system could fake a lost connection. A password frame may be empty, while a message
    // needs at least its identifier.
    const row rows[] = {
        {"empty", {}, FrameError::Empty},
        {"unknown kind", {0, 1}, FrameError::UnknownKind},
        {"hello", hello, FrameError::None},
        {"short hello", {1, 1, 2}, FrameError::Truncated},
        {"long hello", longHello, FrameError::Oversized},
        {"hello of another version", otherVersion, FrameError::WrongVersion},
        {"refusal", {2, ID_NO_FREE_INCOMING_CONNECTIONS}, FrameError::None},
        {"short refusal", {2}, FrameError::Truncated},
        {"long refusal", {2, 20, 0}, FrameError::Oversized},
        {"message", {3, ID_USER_PACKET_ENUM, 1}, FrameError::None},
        {"message without identifier", {3}, FrameError::Truncated},
        {"largest message", largest, FrameError::None},
        {"message above the largest", oversized, FrameError::Oversized},
        {"forged notice", {3, ID_CONNECTION_LOST}, FrameError::ReservedIdentifier},
        {"forged local notice", {3, 255}, FrameError::ReservedIdentifier},
        {"plugin message", {4, ID_PLUGIN_NAT_PUNCH_NOW}, FrameError::None},
        {"unknown plugin message", {4, ID_USER_PACKET_ENUM}, FrameError::UnknownKind},
        {"password", {5, 's', 'e', 'c'}, FrameError::None},
        {"empty password", {5}, FrameError::None},
        {"password above the longest", longPassword, FrameError::Oversized},
    };
    for (const row& r : rows) {
        wire::Frame frame;
        EXPECT_EQ(wire::ParseFrame(r.bytes.data(), r.bytes.size(), frame), r.expected) << r.name;
    }
    wire::Frame frame;
    ASSERT_EQ(wire::ParseFrame(hello.data(), hello.size(), frame), FrameError::None);
    EXPECT_EQ(frame.guid, 0x0102030405060708ull);
}

TEST(RakNetWire, PunchDatagramsCarryKindAndSender) {
    const auto ping = wire::MakePunchDatagram(wire::PunchKind::Ping, 77);
    wire::PunchKind kind;
    uint64_t guid = 0;
    ASSERT_TRUE(wire::ParsePunchDatagram(ping.data(), ping.size(), kind, guid));
    EXPECT_EQ(kind, wire::PunchKind::Ping);
    EXPECT_EQ(guid, 77u);
    auto wrongKind = ping;
    // Byte 4 is the kind, right behind the four bytes of magic, and 9 is not a known one.
    wrongKind[4] = 9;
    EXPECT_FALSE(wire::ParsePunchDatagram(wrongKind.data(), wrongKind.size(), kind, guid));
    // One byte less cuts into the sender's GUID, and the datagram is refused rather than read in
    // part.
    EXPECT_FALSE(wire::ParsePunchDatagram(ping.data(), ping.size() - 1, kind, guid));
    EXPECT_TRUE(wire::HasPunchMagic(ping.data(), 4));
    // Three bytes cannot hold the magic, even though all three match.
    EXPECT_FALSE(wire::HasPunchMagic(ping.data(), 3));
}

// A message must decode from exactly the bytes it was encoded to. The same encoded result is then
// cut, extended and altered to show that each change is refused.
TEST(RakNetWire, PluginMessagesRoundTripAndRefuseShortLongAndLyingCounts) {
    proxy::ForwardResult result;
    result.code = proxy::FORWARD_SUCCEEDED;
    result.source = SystemAddress("127.0.0.1", 4000);
    result.target = SystemAddress("10.0.0.2", 5000);
    result.targetGuid = RakNetGUID(99);
    result.proxyIp = "127.0.0.1";
    result.proxyPort = 6000;
    const auto bytes = proxy::Encode(result);
    proxy::ForwardResult read;
    ASSERT_TRUE(proxy::Decode(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.source, result.source);
    EXPECT_EQ(read.target, result.target);
    EXPECT_EQ(read.targetGuid, result.targetGuid);
    EXPECT_EQ(read.proxyIp, "127.0.0.1");
    EXPECT_EQ(read.proxyPort, 6000);

    // Trying each length from 0 to one below the full size puts the cut inside every field in
    // turn, as well as on the borders between them.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(proxy::Decode(bytes.data(), cut, read)) << "cut at " << cut;
    // Trailing bytes are refused as well, so a decoder has to check that it used up the whole
    // message.
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(proxy::Decode(longer.data(), longer.size(), read));
    auto lyingCount = bytes;
    lyingCount[1 + 1 + 6 + 6 + 8] = 250; // the proxy text claims far more bytes than are left
    EXPECT_FALSE(proxy::Decode(lyingCount.data(), lyingCount.size(), read));
    nat::PunchNow punch;
    EXPECT_FALSE(nat::Decode(bytes.data(), bytes.size(), punch)) << "another message's identifier";

    const auto start = nat::Encode(nat::PunchNow{RakNetGUID(5), SystemAddress("127.0.0.1", 7), true});
    ASSERT_TRUE(nat::Decode(start.data(), start.size(), punch));
    EXPECT_EQ(punch.partner, RakNetGUID(5));
    EXPECT_TRUE(punch.initiator);
}

TEST(RakNetTypes, TextFormsAreRakNetsOwn) {
    EXPECT_EQ(SystemAddress("127.0.0.1", 30844).ToString(true), "127.0.0.1|30844");
    EXPECT_EQ(SystemAddress("192.168.1.20", 5).ToString(false), "192.168.1.20");
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.ToString(true), "UNASSIGNED_SYSTEM_ADDRESS");
    // A default address prints as zeros and not as the unassigned name, so the two must not be
    // taken for each other.
    EXPECT_EQ(SystemAddress().ToString(true), "0.0.0.0|0");
    // This is 2^64 - 2, which a signed conversion would print as -2.
    EXPECT_EQ(RakNetGUID(18446744073709551614ull).ToString(), "18446744073709551614");
    // Zero is an ordinary GUID with its own digits; only the unassigned one prints as a name.
    EXPECT_EQ(RakNetGUID(0).ToString(), "0");
    EXPECT_EQ(UNASSIGNED_RAKNET_GUID.ToString(), "UNASSIGNED_RAKNET_GUID");
}

TEST(RakNetTypes, AddressTextParsingRefusesBadPortsAndHosts) {
    struct row {
        const char* text;
        bool accepted;
        const char* expected;
    };
    // Text without a port is accepted and keeps the port the address already had, here 1. A port
    // that is given must be all digits and from 1 to 65535, so 0, 70000, "12a" and nothing after
    // the bar all fail. Host names are not looked up, and an octet above 255 is refused.
    const row rows[] = {
        {"127.0.0.1|30851", true, "127.0.0.1|30851"},
        {"10.1.2.3", true, "10.1.2.3|1"},
        {"127.0.0.1|0", false, nullptr},
        {"127.0.0.1|70000", false, nullptr},
        {"127.0.0.1|", false, nullptr},
        {"127.0.0.1|12a", false, nullptr},
        {"", false, nullptr},
        {"|30851", false, nullptr},
        {"game.example.com|30851", false, nullptr},
        {"300.0.0.1|5", false, nullptr},
    };
    for (const row& r : rows) {
        SystemAddress address("1.1.1.1", 1);
        EXPECT_EQ(address.FromString(r.text), r.accepted) << r.text;
        EXPECT_EQ(address.ToString(true), r.accepted ? r.expected : "1.1.1.1|1") << r.text;
    }
}

// The records are compared byte by byte, because a round trip alone would also pass if the writer
// and the reader shared the same wrong layout.
TEST(RakNetTypes, AddressAndGuidRecordsHaveTheirByteLayout) {
    SystemAddress address("192.168.1.2", 0x1234);
    address.systemIndex = 3;
    unsigned char record[kAddressRecordBytes];
    WriteAddressRecord(address, record);
    // The address family comes first, then the port with its high byte first (0x12, 0x34) and the
    // four octets in reading order. Ten zero bytes follow, and the system index 3 closes the 20
    // bytes with its low byte first.
    const unsigned char expected[kAddressRecordBytes] = {2, 0, 0x12, 0x34, 192, 168, 1, 2, 0, 0,
                                                         0, 0, 0,    0,    0,   0,   0, 0, 3, 0};
    EXPECT_EQ(std::vector<unsigned char>(record, record + sizeof record),
              std::vector<unsigned char>(expected, expected + sizeof expected));
    SystemAddress read;
    ASSERT_TRUE(ReadAddressRecord(record, sizeof record, read));
    EXPECT_EQ(read, address);
    EXPECT_EQ(read.systemIndex, 3);
    // A record one byte short is refused, although the missing byte would only be the high half of
    // the index.
    EXPECT_FALSE(ReadAddressRecord(record, sizeof record - 1, read));
    // The length is still right, so only the family byte can cause this refusal.
    record[0] = 23; // an IPv6 record
    EXPECT_FALSE(ReadAddressRecord(record, sizeof record, read));

    unsigned char guidRecord[kGuidRecordBytes];
    WriteGuidRecord(RakNetGUID(0x1122334455667788ull), guidRecord);
    // A GUID is stored low byte first, the opposite of the port above: 0x88 leads and 0x11 ends
    // the eight bytes.
    EXPECT_EQ(guidRecord[0], 0x88);
    EXPECT_EQ(guidRecord[7], 0x11);
    RakNetGUID guid;
    ASSERT_TRUE(ReadGuidRecord(guidRecord, sizeof guidRecord, guid));
    EXPECT_EQ(guid, RakNetGUID(0x1122334455667788ull));
    EXPECT_FALSE(ReadGuidRecord(guidRecord, sizeof guidRecord - 1, guid));
}

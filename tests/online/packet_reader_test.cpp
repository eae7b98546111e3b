// The reader over a received message's body.
#include "online/packet_reader.h"

#include "raknet/raknet_packet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using RakNet::Packet;
using past_end = stx::abstract_reader::past_end_exception;

// The identifier byte counts neither in the size nor in the data, so three bytes leave "hi" with
// size 2.
TEST(PacketReader, SkipsThePacketIdentifier) {
    unsigned char data[] = {0x42, 'h', 'i'};
    Packet packet{data, 3};
    PacketReader in(packet);
    EXPECT_EQ(in.size(), 2u);
    char buffer[2];
    in.read(buffer, 2);
    EXPECT_EQ(std::string(buffer, 2), "hi");
}

// Position 0 is the byte after the identifier, so seeking there works even in an empty body.
TEST(PacketReader, PacketOfOnlyTheIdentifierIsEmpty) {
    unsigned char data[] = {0x42};
    Packet packet{data, 1};
    PacketReader in(packet);
    EXPECT_EQ(in.size(), 0u);
    char byte;
    EXPECT_THROW(in.read(&byte, 1), past_end);
    EXPECT_EQ(in.seek_to(0), 0);
}

// The length decides, not the array behind it: subtracting the identifier from 0 would wrap to a
// huge size.
TEST(PacketReader, RejectsAPacketWithoutIdentifier) {
    unsigned char data[] = {0x42};
    Packet empty{data, 0};
    EXPECT_THROW(PacketReader{empty}, past_end);
}

} // namespace

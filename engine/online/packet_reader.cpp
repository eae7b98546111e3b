// A memory reader over a received message's body.
#include "online/packet_reader.h"

#include "raknet/raknet_packet.h"

namespace {
const uint8_t* PacketBody(const RakNet::Packet& packet) {
    if (packet.length == 0 || !packet.data) throw stx::abstract_reader::past_end_exception();
    return packet.data + 1;
}
} // namespace

PacketReader::PacketReader(const RakNet::Packet& packet)
    : stx::memfile::reader(PacketBody(packet), packet.length - 1) {}

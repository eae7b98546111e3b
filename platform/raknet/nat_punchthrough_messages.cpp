// Encoding and checked decoding of the punch-through plugin messages.
#include "raknet/nat_punchthrough_messages.h"

#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_wire.h"

namespace RakNet::nat {

namespace {

// Tests a range, so it depends on the notice identifiers being consecutive and in this order in
// the enumeration.
bool IsNatNotice(uint8_t id) {
    return id >= ID_NAT_TARGET_NOT_CONNECTED && id <= ID_NAT_PUNCHTHROUGH_FAILED;
}

// A reader past the identifier, or nothing when the identifier is another.
bool StartReading(const uint8_t* bytes, size_t length, uint8_t id, wire::BodyReader& reader) {
    // The length is tested first, so an empty message is not read.
    if (length == 0 || bytes[0] != id) return false;
    reader = wire::BodyReader(bytes + 1, length - 1);
    return true;
}

} // namespace

std::vector<uint8_t> Encode(const OpenRequest& message) {
    return wire::BodyWriter(ID_PLUGIN_NAT_OPEN_REQUEST).u64(message.target.g).bytes();
}

std::vector<uint8_t> Encode(const Failed& message) {
    return wire::BodyWriter(ID_PLUGIN_NAT_FAILED).u8(message.noticeId).u64(message.target.g).bytes();
}

// Decode for PunchNow must read the fields in this same order: partner GUID, partner address, then
// one byte for the flag.
std::vector<uint8_t> Encode(const PunchNow& message) {
    return wire::BodyWriter(ID_PLUGIN_NAT_PUNCH_NOW)
        .u64(message.partner.g)
        .address(message.partnerAddress)
        .u8(message.initiator ? 1 : 0)
        .bytes();
}

// Reads into a local copy, so message stays as it was when decoding fails. finished() refuses a
// message that is not exactly as long as its fields.
bool Decode(const uint8_t* bytes, size_t length, OpenRequest& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_NAT_OPEN_REQUEST, reader)) return false;
    OpenRequest read;
    read.target = RakNetGUID(reader.u64());
    if (!reader.finished()) return false;
    message = read;
    return true;
}

bool Decode(const uint8_t* bytes, size_t length, Failed& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_NAT_FAILED, reader)) return false;
    Failed read;
    read.noticeId = reader.u8();
    read.target = RakNetGUID(reader.u64());
    // The client passes noticeId on to the application as a packet identifier, so a value outside
    // the punch-through notices is refused here.
    if (!reader.finished() || !IsNatNotice(read.noticeId)) return false;
    message = read;
    return true;
}

bool Decode(const uint8_t* bytes, size_t length, PunchNow& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_NAT_PUNCH_NOW, reader)) return false;
    PunchNow read;
    read.partner = RakNetGUID(reader.u64());
    read.partnerAddress = reader.address();
    const uint8_t initiator = reader.u8();
    // The flag must be 0 or 1, and a partner address with port 0 is refused, since no ping could
    // reach it.
    if (!reader.finished() || initiator > 1 || read.partnerAddress.port == 0) return false;
    read.initiator = initiator == 1;
    message = read;
    return true;
}

} // namespace RakNet::nat

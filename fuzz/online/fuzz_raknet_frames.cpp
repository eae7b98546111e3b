// Feeds one datagram to every parser of the peer library: frames, punch datagrams, plugin messages,
// address and GUID records, and address texts. None may read out of bounds or allocate from a lie.
#include "raknet/nat_punchthrough_messages.h"
#include "raknet/raknet_types.h"
#include "raknet/raknet_wire.h"
#include "raknet/udp_proxy_messages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

template <class Message> void Decode(const uint8_t* data, size_t size) {
    Message message;
    if (RakNet::proxy::Decode(data, size, message)) {
        // What decodes must encode back to the same bytes.
        const auto again = RakNet::proxy::Encode(message);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    }
}

template <class Message> void DecodeNat(const uint8_t* data, size_t size) {
    Message message;
    RakNet::nat::Decode(data, size, message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RakNet::wire::Frame frame;
    RakNet::wire::ParseFrame(data, size, frame);
    RakNet::wire::PunchKind kind;
    uint64_t guid;
    RakNet::wire::ParsePunchDatagram(data, size, kind, guid);

    // Plugin messages arrive as the body of a plugin frame, identifier first.
    Decode<RakNet::proxy::ForwardRequest>(data, size);
    Decode<RakNet::proxy::ForwardResult>(data, size);
    Decode<RakNet::proxy::ServerLogin>(data, size);
    Decode<RakNet::proxy::Open>(data, size);
    Decode<RakNet::proxy::Opened>(data, size);
    Decode<RakNet::proxy::Closed>(data, size);
    DecodeNat<RakNet::nat::OpenRequest>(data, size);
    DecodeNat<RakNet::nat::Failed>(data, size);
    DecodeNat<RakNet::nat::PunchNow>(data, size);

    RakNet::SystemAddress address;
    RakNet::ReadAddressRecord(data, size, address);
    RakNet::RakNetGUID guidRecord;
    RakNet::ReadGuidRecord(data, size, guidRecord);
    const std::string text(reinterpret_cast<const char*>(data), size);
    address.FromString(text.c_str());
    return 0;
}

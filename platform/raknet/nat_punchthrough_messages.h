// The plugin messages between punch-through clients and their facilitator.
#pragma once

#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RakNet::nat {

// Client to facilitator: open a path to the system with this GUID.
struct OpenRequest {
    RakNetGUID target;
};

// Facilitator to client: the request failed with this notice (such as ID_NAT_TARGET_NOT_CONNECTED).
struct Failed {
    uint8_t noticeId = 0;
    RakNetGUID target;
};

// Facilitator to both sides: start punching towards the partner.
struct PunchNow {
    RakNetGUID partner;
    SystemAddress partnerAddress;
    bool initiator = false;
};

RAKNET_API std::vector<uint8_t> Encode(const OpenRequest& message);
RAKNET_API std::vector<uint8_t> Encode(const Failed& message);
RAKNET_API std::vector<uint8_t> Encode(const PunchNow& message);
// Each takes the whole message, identifier included; false when it is not exactly that message.
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, OpenRequest& message);
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, Failed& message);
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, PunchNow& message);

} // namespace RakNet::nat

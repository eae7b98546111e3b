// The received-packet record of the RakNet stand-in: the bytes of one message, their count and sender.
#pragma once

#include "raknet/raknet_types.h"

namespace RakNet {

// Made by the peer (Receive, AllocatePacket) and given back to it with DeallocatePacket.
struct Packet {
    unsigned char* data = nullptr; // the first byte is the message identifier
    unsigned int length = 0;       // in bytes, identifier included
    SystemAddress systemAddress;   // the sender; for local notices the system they concern
    RakNetGUID guid;               // the sender's GUID, or UNASSIGNED_RAKNET_GUID
    bool wasGeneratedLocally = false;
};

} // namespace RakNet

using RakNet::Packet;

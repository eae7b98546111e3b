// The received-packet record of the RakNet stand-in: the bytes of one message and their count.
#pragma once

namespace RakNet {

struct Packet {
    unsigned char* data = nullptr; // the first byte is the message identifier
    unsigned int length = 0;       // in bytes, identifier included
};

} // namespace RakNet

using RakNet::Packet;

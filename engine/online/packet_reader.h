// A memory reader over a received message's body.
#pragma once

#include "stx/memfile.h"

namespace RakNet {
struct Packet;
}

// Reads the message after its identifier byte. A packet without even that byte is rejected with
// past_end_exception rather than giving a range that ends before it begins.
class PacketReader : public stx::memfile::reader {
public:
    explicit PacketReader(const RakNet::Packet& packet);
};

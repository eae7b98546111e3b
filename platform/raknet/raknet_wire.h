// The stand-in's frames inside ENet packets, its raw punch datagrams, and bounded readers and
// writers for plugin messages. Every size read here is checked against the bytes left first.
#pragma once

#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RakNet::wire {

// The first byte of every ENet packet the stand-in sends.
enum class FrameKind : uint8_t {
    Hello = 1,   // version u8, GUID u64: the first frame each side sends on a new connection
    Reject = 2,  // reason u8 (a notice identifier such as ID_NO_FREE_INCOMING_CONNECTIONS)
    Message = 3, // one application message: identifier byte and fields
    Plugin = 4,  // one plugin message: plugin identifier byte and fields
    // The password bytes of the side that connects, sent before its hello and only when it has one;
    // the side that accepts then sends its own hello, or a reject, after the other side's hello.
    Password = 5,
};

constexpr uint8_t kProtocolVersion = 1;
constexpr size_t kHelloBytes = 10;
constexpr size_t kRejectBytes = 2;
constexpr size_t kLongestPassword = 255;
// The largest message the application may send or receive; larger ones are refused unread.
constexpr uint32_t kMaximumMessageBytes = 1u << 20;

enum class FrameError {
    None,
    Empty,
    UnknownKind,
    Truncated,
    Oversized,
    WrongVersion,
    ReservedIdentifier, // a message claiming to be one of the peer's own notices
};

struct Frame {
    FrameKind kind = FrameKind::Message;
    uint64_t guid = 0;
    uint8_t rejectReason = 0;
    const uint8_t* body = nullptr; // Message and Plugin: identifier byte first; Password: its bytes
    size_t bodyLength = 0;
};

RAKNET_API FrameError ParseFrame(const uint8_t* bytes, size_t length, Frame& frame);
RAKNET_API const char* DescribeFrameError(FrameError error);
RAKNET_API std::vector<uint8_t> MakeHello(uint64_t guid);
RAKNET_API std::vector<uint8_t> MakeReject(uint8_t reason);

// Raw datagrams of the NAT punch-through: magic, kind, sender GUID. ENet drops the magic's peer
// number unseen, so a stray one cannot disturb a connection.
constexpr size_t kPunchDatagramBytes = 13;
// Probe: sent by a NAT type detection server from a port of its own other than the peer's.
enum class PunchKind : uint8_t { Ping = 1, Pong = 2, Probe = 3 };
RAKNET_API std::vector<uint8_t> MakePunchDatagram(PunchKind kind, uint64_t senderGuid);
RAKNET_API bool HasPunchMagic(const uint8_t* bytes, size_t length);
RAKNET_API bool ParsePunchDatagram(const uint8_t* bytes, size_t length, PunchKind& kind, uint64_t& guid);

// Reads little-endian fields; a read past the end clears ok() and yields zeros, so a caller checks
// once at the end. Counts are checked against the bytes left before anything is copied.
class RAKNET_API BodyReader {
public:
    BodyReader(const uint8_t* bytes, size_t length) : at_(bytes), left_(length) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    SystemAddress address(); // IPv4 address (network order) and port
    std::string str8();

    bool ok() const { return ok_; }
    // True when every byte was read and nothing ran short: trailing bytes make a message malformed.
    bool finished() const { return ok_ && left_ == 0; }

private:
    bool take(void* out, size_t count);

    const uint8_t* at_;
    size_t left_;
    bool ok_ = true;
};

class RAKNET_API BodyWriter {
public:
    explicit BodyWriter(uint8_t identifier) { bytes_.push_back(identifier); }

    BodyWriter& u8(uint8_t value);
    BodyWriter& u16(uint16_t value);
    BodyWriter& u32(uint32_t value);
    BodyWriter& u64(uint64_t value);
    BodyWriter& address(const SystemAddress& value);
    BodyWriter& str8(const std::string& value); // longer texts are cut at 255 bytes

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace RakNet::wire

// Parsing and building of the stand-in's frames, punch datagrams and plugin message fields.
#include "raknet/raknet_wire.h"

#include "raknet/raknet_message_ids.h"

#include <cstring>

namespace RakNet::wire {

namespace {

// Turns received bytes into frames, punch datagrams and plugin fields, and builds the same forms
// for sending. ParseFrame checks the length before it looks past the kind byte, and leaves body
// pointing into the caller's buffer, so that buffer must outlive the Frame. BodyReader carries one
// failure flag through its reads, and BodyWriter appends to a single vector. Integers go through
// explicit little-endian shifts, so the host's byte order does not matter to them; IPv4 addresses
// are copied raw in network order.
constexpr uint8_t kPunchMagic[4] = {0xFF, 0xFE, 'Q', 'P'};

uint64_t ReadLittle64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// Appends the count lowest bytes, low byte first, and drops the rest: 0x1234 with count 2 appends
// 0x34, 0x12.
void AppendLittle(std::vector<uint8_t>& out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// This is a plain range test from 110 to 125, so unassigned numbers in between, such as 116, pass
// as well.
bool IsPluginIdentifier(uint8_t id) {
    return id >= ID_PLUGIN_NAT_OPEN_REQUEST && id <= ID_PLUGIN_PROXY_CLOSED;
}

} // namespace

// Use frame only when the result is None: an empty input leaves it untouched, and other errors
// leave it reset or partly filled.
FrameError ParseFrame(const uint8_t* bytes, size_t length, Frame& frame) {
    if (length == 0) return FrameError::Empty;
    frame = Frame{};
    switch (bytes[0]) {
    case static_cast<uint8_t>(FrameKind::Hello):
        // The exact length is tested before the version, so a hello of another length reports
        // Truncated or Oversized whatever its version byte says.
        if (length < kHelloBytes) return FrameError::Truncated;
        if (length > kHelloBytes) return FrameError::Oversized;
        if (bytes[1] != kProtocolVersion) return FrameError::WrongVersion;
        frame.kind = FrameKind::Hello;
        frame.guid = ReadLittle64(bytes + 2);
        return FrameError::None;
    case static_cast<uint8_t>(FrameKind::Reject):
        if (length < kRejectBytes) return FrameError::Truncated;
        if (length > kRejectBytes) return FrameError::Oversized;
        frame.kind = FrameKind::Reject;
        frame.rejectReason = bytes[1];
        return FrameError::None;
    case static_cast<uint8_t>(FrameKind::Message):
    case static_cast<uint8_t>(FrameKind::Plugin): {
        // At least one byte must follow the kind, or reading the identifier from body[0] would run
        // past the end.
        if (length < 2) return FrameError::Truncated;
        // The limit applies without the kind byte, so a frame may be kMaximumMessageBytes + 1
        // bytes long in total.
        if (length - 1 > kMaximumMessageBytes) return FrameError::Oversized;
        frame.kind = static_cast<FrameKind>(bytes[0]);
        frame.body = bytes + 1;
        frame.bodyLength = length - 1;
        const uint8_t id = frame.body[0];
        // Identifiers 134 to 253 pass; 133 and 254 are both refused.
        if (frame.kind == FrameKind::Message && (id < ID_USER_PACKET_ENUM || id >= 254))
            return FrameError::ReservedIdentifier;
        if (frame.kind == FrameKind::Plugin && !IsPluginIdentifier(id)) return FrameError::UnknownKind;
        return FrameError::None;
    }
    case static_cast<uint8_t>(FrameKind::Password):
        // A lone kind byte is accepted as a password of length 0.
        if (length - 1 > kLongestPassword) return FrameError::Oversized;
        frame.kind = FrameKind::Password;
        frame.body = bytes + 1;
        frame.bodyLength = length - 1;
        return FrameError::None;
    default:
        return FrameError::UnknownKind;
    }
}

const char* DescribeFrameError(FrameError error) {
    switch (error) {
    case FrameError::None:
        return "none";
    case FrameError::Empty:
        return "empty datagram";
    case FrameError::UnknownKind:
        return "unknown kind";
    case FrameError::Truncated:
        return "truncated";
    case FrameError::Oversized:
        return "oversized";
    case FrameError::WrongVersion:
        return "wrong protocol version";
    case FrameError::ReservedIdentifier:
        return "reserved message identifier";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "unknown";
}

// Two leading bytes and eight of GUID make the 10 bytes that ParseFrame demands exactly.
std::vector<uint8_t> MakeHello(uint64_t guid) {
    std::vector<uint8_t> out{static_cast<uint8_t>(FrameKind::Hello), kProtocolVersion};
    AppendLittle(out, guid, 8);
    return out;
}

std::vector<uint8_t> MakeReject(uint8_t reason) {
    return {static_cast<uint8_t>(FrameKind::Reject), reason};
}

std::vector<uint8_t> MakePunchDatagram(PunchKind kind, uint64_t senderGuid) {
    std::vector<uint8_t> out(std::begin(kPunchMagic), std::end(kPunchMagic));
    out.push_back(static_cast<uint8_t>(kind));
    AppendLittle(out, senderGuid, 8);
    return out;
}

bool HasPunchMagic(const uint8_t* bytes, size_t length) {
    return length >= sizeof kPunchMagic && std::memcmp(bytes, kPunchMagic, sizeof kPunchMagic) == 0;
}

bool ParsePunchDatagram(const uint8_t* bytes, size_t length, PunchKind& kind, uint64_t& guid) {
    if (length != kPunchDatagramBytes || !HasPunchMagic(bytes, length)) return false;
    const uint8_t rawKind = bytes[4];
    // The range is checked before the cast, and kind and guid are written only after every test
    // has passed.
    if (rawKind < static_cast<uint8_t>(PunchKind::Ping) || rawKind > static_cast<uint8_t>(PunchKind::Probe))
        return false;
    kind = static_cast<PunchKind>(rawKind);
    guid = ReadLittle64(bytes + 5);
    return true;
}

// Failure is sticky: with 3 bytes left, a u32 fails and consumes nothing, and a following u8 fails
// too although bytes remain. Later fields therefore cannot be read from a shifted position.
bool BodyReader::take(void* out, size_t count) {
    if (!ok_ || count > left_) {
        ok_ = false;
        // The integer readers pass uninitialised locals, so this fill is what makes them return
        // zero after a short read.
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, at_, count);
    at_ += count;
    left_ -= count;
    return true;
}

uint8_t BodyReader::u8() {
    uint8_t value;
    take(&value, 1);
    return value;
}

uint16_t BodyReader::u16() {
    uint8_t raw[2];
    take(raw, 2);
    return static_cast<uint16_t>(raw[0] | (raw[1] << 8));
}

uint32_t BodyReader::u32() {
    uint8_t raw[4];
    take(raw, 4);
    return static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
           static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24;
}

uint64_t BodyReader::u64() {
    uint8_t raw[8];
    take(raw, 8);
    return ReadLittle64(raw);
}

// The port is little-endian here, unlike in the 20-byte address record. If only the port is
// missing, the address is kept with port 0, so check ok() before using it.
SystemAddress BodyReader::address() {
    SystemAddress value;
    take(&value.ipv4, 4);
    value.port = u16();
    return value;
}

std::string BodyReader::str8() {
    const uint8_t count = u8();
    // An empty result can be a valid text of length 0 or a failure; only ok() tells them apart.
    if (!ok_ || count > left_) {
        ok_ = false;
        return {};
    }
    std::string value(reinterpret_cast<const char*>(at_), count);
    at_ += count;
    left_ -= count;
    return value;
}

BodyWriter& BodyWriter::u8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

BodyWriter& BodyWriter::u16(uint16_t value) {
    AppendLittle(bytes_, value, 2);
    return *this;
}

BodyWriter& BodyWriter::u32(uint32_t value) {
    AppendLittle(bytes_, value, 4);
    return *this;
}

BodyWriter& BodyWriter::u64(uint64_t value) {
    AppendLittle(bytes_, value, 8);
    return *this;
}

// Mirrors BodyReader::address: four raw bytes in network order, then the port through u16, six
// bytes in all.
BodyWriter& BodyWriter::address(const SystemAddress& value) {
    const auto* raw = reinterpret_cast<const uint8_t*>(&value.ipv4);
    bytes_.insert(bytes_.end(), raw, raw + 4);
    return u16(value.port);
}

BodyWriter& BodyWriter::str8(const std::string& value) {
    // The count must fit the single length byte: a text of 300 bytes is written as 255 followed by
    // its first 255 bytes.
    const size_t count = value.size() < 255 ? value.size() : 255;
    bytes_.push_back(static_cast<uint8_t>(count));
    bytes_.insert(bytes_.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(count));
    return *this;
}

} // namespace RakNet::wire

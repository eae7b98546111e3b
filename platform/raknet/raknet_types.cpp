// Text forms, parsing and raw records of the stand-in's addresses and GUIDs.
#include "raknet/raknet_types.h"

#include <arpa/inet.h>

#include <cstring>

namespace RakNet {

namespace {

// Converts addresses and GUIDs between text, the in-memory structs and the fixed-size records that
// messages carry. Text passes through ParseDotted and ParsePort into locals, and the record
// readers fill a temporary, so a failed parse leaves the caller's object as it was. Record fields
// are little-endian, except the IPv4 address and its port, which are in network byte order.
bool ParsePort(const char* text, unsigned short& port) {
    if (*text == '\0') return false;
    uint32_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*c - '0');
        // Testing after each digit keeps value at or below 65535, so the next multiplication
        // cannot wrap however long the text is. Leading zeros pass: "00080" gives 80.
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

bool ParseDotted(const std::string& text, uint32_t& ipv4) {
    in_addr parsed{};
    // inet_pton takes only four decimal octets, so no name lookup happens here, and its result is
    // already in network byte order, as ipv4 requires.
    if (text.empty() || inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    ipv4 = parsed.s_addr;
    return true;
}

void PutLittle16(unsigned char* out, uint16_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}

uint16_t GetLittle16(const unsigned char* in) {
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

} // namespace

// The parse result is dropped: null or malformed text leaves the default address 0 and port 0, and
// portNumber is not applied.
SystemAddress::SystemAddress(const char* dottedAddress, unsigned short portNumber) {
    FromStringExplicitPort(dottedAddress, portNumber);
}

bool SystemAddress::FromString(const char* text, char portDelineator) {
    if (!text) return false;
    const std::string whole(text);
    const size_t bar = whole.find(portDelineator);
    uint32_t parsedAddress = 0;
    if (!ParseDotted(whole.substr(0, bar), parsedAddress)) return false;
    unsigned short parsedPort = port;
    if (bar != std::string::npos && !ParsePort(whole.c_str() + bar + 1, parsedPort)) return false;
    ipv4 = parsedAddress;
    port = parsedPort;
    return true;
}

bool SystemAddress::FromStringExplicitPort(const char* text, unsigned short portNumber) {
    uint32_t parsedAddress = 0;
    if (!text || !ParseDotted(text, parsedAddress)) return false;
    ipv4 = parsedAddress;
    port = portNumber;
    return true;
}

std::string SystemAddress::ToString(bool writePort, char portDelineator) const {
    if (*this == UNASSIGNED_SYSTEM_ADDRESS) return "UNASSIGNED_SYSTEM_ADDRESS";
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr raw{};
    raw.s_addr = ipv4;
    inet_ntop(AF_INET, &raw, dotted, sizeof dotted);
    std::string text(dotted);
    if (writePort) text += portDelineator + std::to_string(port);
    return text;
}

std::string RakNetGUID::ToString() const {
    if (*this == UNASSIGNED_RAKNET_GUID) return "UNASSIGNED_RAKNET_GUID";
    return std::to_string(g);
}

SocketDescriptor::SocketDescriptor(unsigned short localPort, const char* localHost) : port(localPort) {
    // At most 31 characters are copied into the zeroed array, so the last byte stays a terminator
    // and longer text is cut.
    if (localHost) std::strncpy(hostAddress, localHost, sizeof hostAddress - 1);
}

void WriteAddressRecord(const SystemAddress& address, unsigned char* out) {
    // Bytes 8 to 15 are not written below, so this is what gives them a defined value.
    std::memset(out, 0, kAddressRecordBytes);
    PutLittle16(out, address.family);
    out[2] = static_cast<unsigned char>(address.port >> 8); // network byte order
    out[3] = static_cast<unsigned char>(address.port);
    std::memcpy(out + 4, &address.ipv4, 4);
    PutLittle16(out + 16, address.debugPort);
    PutLittle16(out + 18, address.systemIndex);
}

bool ReadAddressRecord(const unsigned char* bytes, size_t length, SystemAddress& address) {
    // The length test must come first, because GetLittle16 reads two bytes. Bytes beyond the
    // record are ignored.
    if (length < kAddressRecordBytes || GetLittle16(bytes) != AF_INET_FAMILY) return false;
    SystemAddress read;
    read.port = static_cast<unsigned short>((bytes[2] << 8) | bytes[3]);
    std::memcpy(&read.ipv4, bytes + 4, 4);
    read.debugPort = GetLittle16(bytes + 16);
    read.systemIndex = GetLittle16(bytes + 18);
    address = read;
    return true;
}

void WriteGuidRecord(const RakNetGUID& guid, unsigned char* out) {
    std::memset(out, 0, kGuidRecordBytes);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(guid.g >> (8 * i));
    PutLittle16(out + 8, guid.systemIndex);
}

bool ReadGuidRecord(const unsigned char* bytes, size_t length, RakNetGUID& guid) {
    if (length < kGuidRecordBytes) return false;
    RakNetGUID read;
    // A default GUID has all bits set, so without this reset the OR below could not change
    // anything.
    read.g = 0;
    for (int i = 0; i < 8; ++i)
        read.g |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    read.systemIndex = GetLittle16(bytes + 8);
    guid = read;
    return true;
}

} // namespace RakNet

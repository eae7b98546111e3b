// Addresses, GUIDs, socket descriptions and the send and result enumerations of the RakNet stand-in.
#pragma once

#include "raknet/raknet_api.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace RakNet {

using TimeMS = uint32_t;

constexpr unsigned short UNASSIGNED_SYSTEM_INDEX = 0xFFFF;
constexpr int AF_INET_FAMILY = 2; // IPv4 only; the value of AF_INET on every host we build for

// One IPv4 endpoint. The address is kept in network byte order, the port in host order.
struct RAKNET_API SystemAddress {
    constexpr SystemAddress() = default;
    SystemAddress(const char* dottedAddress, unsigned short port);
    static constexpr SystemAddress Raw(uint32_t ipv4NetworkOrder, unsigned short port) {
        SystemAddress address;
        address.ipv4 = ipv4NetworkOrder;
        address.port = port;
        return address;
    }

    // Parses "a.b.c.d" or "a.b.c.d|port"; false (and unchanged) on anything else, such as a host
    // name, a port of 0 or one above 65535.
    bool FromString(const char* text, char portDelineator = '|');
    bool FromStringExplicitPort(const char* text, unsigned short port);

    // "a.b.c.d", then the delineator and the port when asked; "UNASSIGNED_SYSTEM_ADDRESS" for it.
    std::string ToString(bool writePort = true, char portDelineator = '|') const;

    unsigned short GetPort() const { return port; }
    void SetPortHostOrder(unsigned short value) { port = value; }
    uint32_t GetBinaryAddress() const { return ipv4; }

    constexpr bool operator==(const SystemAddress& other) const {
        return ipv4 == other.ipv4 && port == other.port && family == other.family;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const {
        return ipv4 != other.ipv4 ? ipv4 < other.ipv4 : port < other.port;
    }

    uint32_t ipv4 = 0; // network byte order
    unsigned short port = 0;
    unsigned short family = AF_INET_FAMILY;
    unsigned short debugPort = 0;
    unsigned short systemIndex = UNASSIGNED_SYSTEM_INDEX;
};

struct RAKNET_API RakNetGUID {
    constexpr RakNetGUID() = default;
    constexpr explicit RakNetGUID(uint64_t value) : g(value) {}

    // The value in unsigned decimal, or "UNASSIGNED_RAKNET_GUID".
    std::string ToString() const;

    constexpr bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
    bool operator<(const RakNetGUID& other) const { return g < other.g; }

    uint64_t g = UINT64_MAX;
    unsigned short systemIndex = UNASSIGNED_SYSTEM_INDEX;
};

inline constexpr SystemAddress UNASSIGNED_SYSTEM_ADDRESS = SystemAddress::Raw(0xFFFFFFFFu, 0xFFFF);
inline constexpr RakNetGUID UNASSIGNED_RAKNET_GUID;

// Names one connected system by its GUID when that is assigned, else by its address.
struct AddressOrGUID {
    AddressOrGUID() = default;
    AddressOrGUID(const SystemAddress& address) : systemAddress(address) {}
    AddressOrGUID(const RakNetGUID& guid) : rakNetGuid(guid) {}
    bool IsUndefined() const {
        return rakNetGuid == UNASSIGNED_RAKNET_GUID && systemAddress == UNASSIGNED_SYSTEM_ADDRESS;
    }

    SystemAddress systemAddress = UNASSIGNED_SYSTEM_ADDRESS;
    RakNetGUID rakNetGuid;
};

struct RAKNET_API SocketDescriptor {
    SocketDescriptor() = default;
    SocketDescriptor(unsigned short localPort, const char* localHost);

    unsigned short port = 0;   // 0 lets the system choose
    char hostAddress[32] = {}; // dotted IPv4 address; empty for any local address
    short socketFamily = AF_INET_FAMILY;
    bool blockingSocket = true; // the stand-in's socket is always served by its own thread
};

// The raw 20-byte IPv4 address record and 16-byte GUID record that messages carry.
constexpr size_t kAddressRecordBytes = 20;
constexpr size_t kGuidRecordBytes = 16;
RAKNET_API void WriteAddressRecord(const SystemAddress& address, unsigned char* out);
// False when the record is short or not an IPv4 record.
RAKNET_API bool ReadAddressRecord(const unsigned char* bytes, size_t length, SystemAddress& address);
RAKNET_API void WriteGuidRecord(const RakNetGUID& guid, unsigned char* out);
RAKNET_API bool ReadGuidRecord(const unsigned char* bytes, size_t length, RakNetGUID& guid);

enum PacketPriority { IMMEDIATE_PRIORITY, HIGH_PRIORITY, MEDIUM_PRIORITY, LOW_PRIORITY };

enum PacketReliability {
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
};

enum StartupResult {
    RAKNET_STARTED,
    RAKNET_ALREADY_STARTED,
    INVALID_SOCKET_DESCRIPTORS,
    INVALID_MAX_CONNECTIONS,
    SOCKET_FAMILY_NOT_SUPPORTED,
    SOCKET_PORT_ALREADY_IN_USE,
    SOCKET_FAILED_TO_BIND,
    SOCKET_FAILED_TEST_SEND,
    PORT_CANNOT_BE_ZERO,
    FAILED_TO_CREATE_NETWORK_THREAD,
    COULD_NOT_GENERATE_GUID,
    STARTUP_OTHER_FAILURE,
};

enum ConnectionAttemptResult {
    CONNECTION_ATTEMPT_STARTED,
    INVALID_PARAMETER,
    CANNOT_RESOLVE_DOMAIN_NAME,
    ALREADY_CONNECTED_TO_ENDPOINT,
    CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS,
    SECURITY_INITIALIZATION_FAILED,
};

enum ConnectionState {
    IS_PENDING,
    IS_CONNECTING,
    IS_CONNECTED,
    IS_DISCONNECTING,
    IS_SILENTLY_DISCONNECTING,
    IS_DISCONNECTED,
    IS_NOT_CONNECTED,
};

} // namespace RakNet

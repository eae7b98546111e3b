// The plugin messages between proxy clients, the proxy coordinator and proxy servers.
#pragma once

#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RakNet::proxy {

enum ForwardCode : uint8_t {
    FORWARD_SUCCEEDED = 0,
    FORWARD_NO_SERVERS_ONLINE = 1,
    FORWARD_RECIPIENT_NOT_CONNECTED = 2,
    FORWARD_ALL_SERVERS_BUSY = 3,
    FORWARD_IN_PROGRESS = 4,
    FORWARD_NOTIFICATION = 5, // to the target: someone will reach you through the proxy
};

// Client to coordinator. An unassigned source means the requesting system itself.
struct ForwardRequest {
    SystemAddress source = UNASSIGNED_SYSTEM_ADDRESS;
    SystemAddress target;
    uint32_t timeoutMS = 0;
};

// Coordinator to the requesting client (and, as a notification, to the target).
struct ForwardResult {
    uint8_t code = FORWARD_SUCCEEDED;
    SystemAddress source;
    SystemAddress target;
    RakNetGUID targetGuid;
    std::string proxyIp; // dotted text, empty when there is no proxy
    uint16_t proxyPort = 0;
};

// Proxy server to coordinator.
struct ServerLogin {
    std::string password;
};

// Coordinator to proxy server: relay between these two until no data came for the time-out.
struct Open {
    uint32_t requestId = 0;
    SystemAddress source;
    SystemAddress target;
    uint32_t timeoutMS = 0;
};

// Proxy server to coordinator: the relay's port, 0 when the server is busy.
struct Opened {
    uint32_t requestId = 0;
    uint16_t port = 0;
};

// Proxy server to coordinator: a relay ended.
struct Closed {
    SystemAddress source;
    SystemAddress target;
};

RAKNET_API std::vector<uint8_t> Encode(const ForwardRequest& message);
RAKNET_API std::vector<uint8_t> Encode(const ForwardResult& message);
RAKNET_API std::vector<uint8_t> Encode(const ServerLogin& message);
RAKNET_API std::vector<uint8_t> Encode(const Open& message);
RAKNET_API std::vector<uint8_t> Encode(const Opened& message);
RAKNET_API std::vector<uint8_t> Encode(const Closed& message);
// Each takes the whole message, identifier included; false when it is not exactly that message.
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, ForwardRequest& message);
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, ForwardResult& message);
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, ServerLogin& message);
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, Open& message);
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, Opened& message);
RAKNET_API bool Decode(const uint8_t* bytes, size_t length, Closed& message);

} // namespace RakNet::proxy

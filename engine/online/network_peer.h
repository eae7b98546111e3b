// network::peer, the online client's one RakNet endpoint with its punch-through and proxy plugins,
// and the text forms of GUIDs and addresses used in log lines.
#pragma once

#include "raknet/raknet_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace RakNet {
class NatPunchthroughClient;
class RakPeerInterface;
class UDPProxyClient;
} // namespace RakNet

namespace stx::memfile {
class writer;
}

namespace network {

class cudp_proxy_client_result_handler;

// The game's defaults; tests choose their own ports and shorter waits.
struct peer_settings {
    uint16_t local_port = 30844; // 0 lets the system choose
    unsigned short max_connections = 8;
    unsigned connection_attempts = 12;
    unsigned attempt_interval_ms = 500;
    RakNet::TimeMS connection_timeout_ms = 0; // 0: RakNet's default
    unsigned shutdown_wait_ms = 30000;
    RakNet::TimeMS forwarding_timeout_ms = 16000;
};

// All operations belong to the main thread; RakNet's own thread only queues packets.
class peer {
public:
    peer();
    explicit peer(const peer_settings& settings);
    // Shuts RakNet down, waiting up to shutdown_wait_ms for the connected systems to confirm, and
    // removes the router's port mapping.
    ~peer();
    peer(const peer&) = delete;
    peer& operator=(const peer&) = delete;

    // Throws stx::critical_exception "raknet peer failed to start " + the result's name.
    void Startup();
    void AttachNatPunchthrough();
    void AttachUdpProxy();

    // False, with last_error set, when the attempt could not be started.
    bool Connect(const std::string& host, uint16_t port);
    bool Connect(const RakNet::SystemAddress& address);
    // Reliable and ordered on channel 0; ignored for an unknown GUID.
    void Send(const RakNet::RakNetGUID& guid, const void* bytes, uint32_t length);
    void Send(const RakNet::RakNetGUID& guid, const stx::memfile::writer& message);
    void CloseConnection(const RakNet::RakNetGUID& guid);
    // Throws stx::critical_exception "udp_proxy_client not started" without the proxy client.
    bool RequestForwarding(const RakNet::SystemAddress& coordinator, const RakNet::SystemAddress& target);

    RakNet::RakPeerInterface* rak_peer;
    std::shared_ptr<RakNet::NatPunchthroughClient> nat_punchthrough_client;
    std::shared_ptr<RakNet::UDPProxyClient> udp_proxy_client;
    std::shared_ptr<cudp_proxy_client_result_handler> proxy_result_handler;
    // The last attempt that could not be started; never cleared.
    std::string last_error;

private:
    peer_settings settings_;
};

std::string ToString(const RakNet::RakNetGUID& guid);
std::string ToString(const RakNet::SystemAddress& address, bool withPort);

} // namespace network

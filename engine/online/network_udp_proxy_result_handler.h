// The UDP proxy client's result handler: turns each result into a local notice (255 accepted, 254
// failed with a reason) queued ahead of all other packets, with the forwarding target as sender.
#pragma once

#include "raknet/udp_proxy_client.h"

#include <cstdint>
#include <map>

namespace network {

constexpr uint8_t ID_REQUEST_FORWARD_FAILED = 254;
constexpr uint8_t ID_REQUEST_FORWARD_ACCEPTED = 255;
// Byte 1 of the 254 notice.
enum forward_failure_reason : uint8_t {
    forward_no_servers_online = 1,
    forward_recipient_not_connected = 2,
    forward_all_servers_busy = 3,
    forward_in_progress = 4,
};

class cudp_proxy_client_result_handler : public RakNet::UDPProxyClientResultHandler {
public:
    ~cudp_proxy_client_result_handler() override = default;
    void OnForwardingSuccess(const char* proxyIPAddress, unsigned short proxyPort,
                             RakNet::SystemAddress proxyCoordinator, RakNet::SystemAddress sourceAddress,
                             RakNet::SystemAddress targetAddress, RakNet::RakNetGUID targetGuid,
                             RakNet::UDPProxyClient* proxyClientPlugin) override;
    void OnForwardingNotification(const char* proxyIPAddress, unsigned short proxyPort,
                                  RakNet::SystemAddress proxyCoordinator, RakNet::SystemAddress sourceAddress,
                                  RakNet::SystemAddress targetAddress, RakNet::RakNetGUID targetGuid,
                                  RakNet::UDPProxyClient* proxyClientPlugin) override;
    void OnNoServersOnline(RakNet::SystemAddress proxyCoordinator, RakNet::SystemAddress sourceAddress,
                           RakNet::SystemAddress targetAddress, RakNet::RakNetGUID targetGuid,
                           RakNet::UDPProxyClient* proxyClientPlugin) override;
    void OnRecipientNotConnected(RakNet::SystemAddress proxyCoordinator, RakNet::SystemAddress sourceAddress,
                                 RakNet::SystemAddress targetAddress, RakNet::RakNetGUID targetGuid,
                                 RakNet::UDPProxyClient* proxyClientPlugin) override;
    void OnAllServersBusy(RakNet::SystemAddress proxyCoordinator, RakNet::SystemAddress sourceAddress,
                          RakNet::SystemAddress targetAddress, RakNet::RakNetGUID targetGuid,
                          RakNet::UDPProxyClient* proxyClientPlugin) override;
    void OnForwardingInProgress(const char* proxyIPAddress, unsigned short proxyPort,
                                RakNet::SystemAddress proxyCoordinator, RakNet::SystemAddress sourceAddress,
                                RakNet::SystemAddress targetAddress, RakNet::RakNetGUID targetGuid,
                                RakNet::UDPProxyClient* proxyClientPlugin) override;

    // The relay each requester that set up forwarding toward this system comes through, by the
    // requester's address; filled on the thread that receives, read by the online client there.
    std::map<RakNet::SystemAddress, RakNet::SystemAddress> relays;
};

} // namespace network

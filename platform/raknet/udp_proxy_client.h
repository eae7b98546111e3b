// The UDP proxy client plugin and the handler interface through which it reports results.
#pragma once

#include "raknet/plugin_interface.h"
#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <cstdint>
#include <vector>

namespace RakNet {

class UDPProxyClient;

// Called during Receive, on the thread that calls it.
class RAKNET_API UDPProxyClientResultHandler {
public:
    virtual ~UDPProxyClientResultHandler() = default;
    // Connect to proxyIPAddress and proxyPort to reach the target.
    virtual void OnForwardingSuccess(const char* proxyIPAddress, unsigned short proxyPort,
                                     SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                                     SystemAddress targetAddress, RakNetGUID targetGuid,
                                     UDPProxyClient* proxyClientPlugin) = 0;
    // Another system will reach this one through the proxy.
    virtual void OnForwardingNotification(const char* proxyIPAddress, unsigned short proxyPort,
                                          SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                                          SystemAddress targetAddress, RakNetGUID targetGuid,
                                          UDPProxyClient* proxyClientPlugin) = 0;
    virtual void OnNoServersOnline(SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                                   SystemAddress targetAddress, RakNetGUID targetGuid,
                                   UDPProxyClient* proxyClientPlugin) = 0;
    virtual void OnRecipientNotConnected(SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                                         SystemAddress targetAddress, RakNetGUID targetGuid,
                                         UDPProxyClient* proxyClientPlugin) = 0;
    virtual void OnAllServersBusy(SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                                  SystemAddress targetAddress, RakNetGUID targetGuid,
                                  UDPProxyClient* proxyClientPlugin) = 0;
    virtual void OnForwardingInProgress(const char* proxyIPAddress, unsigned short proxyPort,
                                        SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                                        SystemAddress targetAddress, RakNetGUID targetGuid,
                                        UDPProxyClient* proxyClientPlugin) = 0;
};

class RAKNET_API UDPProxyClient : public PluginInterface2 {
public:
    // Borrowed; must outlive the plugin or be replaced first.
    void SetResultHandler(UDPProxyClientResultHandler* handler) { handler_ = handler; }

    // Asks the coordinator for a relay between the source (UNASSIGNED_SYSTEM_ADDRESS: this system)
    // and the target as the coordinator sees it. False when the coordinator is not connected.
    bool RequestForwarding(SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                           SystemAddress targetAddressAsSeenFromCoordinator, TimeMS timeoutOnNoDataMS,
                           const std::vector<uint8_t>* serverSelection = nullptr);

    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    UDPProxyClientResultHandler* handler_ = nullptr;
};

} // namespace RakNet

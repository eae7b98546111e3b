// The coordinator of UDP proxies: proxy servers log in to it, clients ask it for relays.
#pragma once

#include "raknet/plugin_interface.h"
#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace RakNet {

class RAKNET_API UDPProxyCoordinator : public PluginInterface2 {
public:
    // Servers must send this password to log in; while it is empty, none can.
    void SetRemoteLoginPassword(const std::string& password) { password_ = password; }

    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    struct Pending {
        SystemAddress requester;
        SystemAddress source;
        SystemAddress target;
        RakNetGUID targetGuid;
        uint32_t timeoutMS = 0;
        std::vector<SystemAddress> triedServers;
    };
    using Route = std::pair<SystemAddress, SystemAddress>;

    void HandleLogin(const Packet& packet);
    void HandleRequest(const Packet& packet);
    void HandleOpened(const Packet& packet);
    void HandleClosed(const Packet& packet);
    void TryNextServer(uint32_t requestId);
    void Answer(const SystemAddress& to, uint8_t code, const Pending& request,
                const std::string& proxyIp = {}, uint16_t proxyPort = 0);

    std::string password_;
    std::vector<SystemAddress> servers_;
    std::map<uint32_t, Pending> pending_;
    // Routes being set up or relayed; a second request for one is "in progress".
    std::set<Route> busyRoutes_;
    uint32_t nextRequestId_ = 1;
};

} // namespace RakNet

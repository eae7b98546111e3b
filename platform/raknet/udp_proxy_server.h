// A UDP proxy server: logs in to a coordinator and opens the relays it asks for.
#pragma once

#include "raknet/plugin_interface.h"
#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"
#include "raknet/udp_forwarder.h"

#include <string>

namespace RakNet {

class RAKNET_API UDPProxyServer : public PluginInterface2 {
public:
    // False when the coordinator is not connected.
    bool LoginToCoordinator(const std::string& password, const SystemAddress& coordinator);
    // At most this many relays at once; further requests are answered as busy.
    void SetMaxForwardEntries(unsigned count) { forwarder_.SetMaxForwardEntries(count); }

    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    UDPForwarder forwarder_;
    SystemAddress coordinator_ = UNASSIGNED_SYSTEM_ADDRESS;
};

} // namespace RakNet

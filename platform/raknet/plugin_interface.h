// The base of the stand-in's plugins: attached to one peer, updated and offered every packet on the
// thread that calls Receive.
#pragma once

#include "raknet/raknet_api.h"
#include "raknet/raknet_packet.h"

namespace RakNet {

class RakPeerInterface;

enum PluginReceiveResult {
    RR_STOP_PROCESSING_AND_DEALLOCATE, // the plugin consumed the packet
    RR_CONTINUE_PROCESSING,
};

class RAKNET_API PluginInterface2 {
public:
    virtual ~PluginInterface2() = default;

    // Called by Receive before it takes a packet.
    virtual void Update() {}
    virtual PluginReceiveResult OnReceive(Packet*) { return RR_CONTINUE_PROCESSING; }

    RakPeerInterface* GetRakPeerInterface() const { return rakPeerInterface_; }

private:
    friend class RakPeerInterface;
    RakPeerInterface* rakPeerInterface_ = nullptr;
};

} // namespace RakNet

// The proxy server: answers the coordinator's relay requests and reports relays that ended.
#include "raknet/udp_proxy_server.h"

#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_log.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/udp_proxy_messages.h"

namespace RakNet {

bool UDPProxyServer::LoginToCoordinator(const std::string& password, const SystemAddress& coordinator) {
    RakPeerInterface* peer = GetRakPeerInterface();
    if (!peer || peer->GetConnectionState(coordinator) != IS_CONNECTED) return false;
    coordinator_ = coordinator;
    return peer->SendPluginMessage(proxy::Encode(proxy::ServerLogin{password}), coordinator);
}

void UDPProxyServer::Update() {
    RakPeerInterface* peer = GetRakPeerInterface();
    for (const auto& [source, target] : forwarder_.TakeEnded())
        if (peer) peer->SendPluginMessage(proxy::Encode(proxy::Closed{source, target}), coordinator_);
}

PluginReceiveResult UDPProxyServer::OnReceive(Packet* packet) {
    if (packet->length == 0 || packet->data[0] != ID_PLUGIN_PROXY_OPEN) return RR_CONTINUE_PROCESSING;
    proxy::Open open;
    if (!proxy::Decode(packet->data, packet->length, open)) {
        LogLine(("RakNet: dropped malformed relay request from " + packet->systemAddress.ToString()).c_str());
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    // Only the coordinator this server logged in to may open relays on it.
    if (packet->systemAddress != coordinator_) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    const uint16_t port = forwarder_.StartForwarding(open.source, open.target, open.timeoutMS);
    GetRakPeerInterface()->SendPluginMessage(proxy::Encode(proxy::Opened{open.requestId, port}),
                                             coordinator_);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

} // namespace RakNet

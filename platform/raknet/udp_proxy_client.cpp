// The UDP proxy client: sends forwarding requests and turns the coordinator's answers into calls
// of its result handler.
#include "raknet/udp_proxy_client.h"

#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_log.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/udp_proxy_messages.h"

#include <string>

namespace RakNet {

bool UDPProxyClient::RequestForwarding(SystemAddress proxyCoordinator, SystemAddress sourceAddress,
                                       SystemAddress targetAddressAsSeenFromCoordinator,
                                       TimeMS timeoutOnNoDataMS, const std::vector<uint8_t>*) {
    RakPeerInterface* peer = GetRakPeerInterface();
    if (!peer || peer->GetConnectionState(proxyCoordinator) != IS_CONNECTED) return false;
    proxy::ForwardRequest request;
    request.source = sourceAddress;
    request.target = targetAddressAsSeenFromCoordinator;
    request.timeoutMS = timeoutOnNoDataMS;
    return peer->SendPluginMessage(proxy::Encode(request), proxyCoordinator);
}

PluginReceiveResult UDPProxyClient::OnReceive(Packet* packet) {
    if (packet->length == 0 || packet->data[0] != ID_PLUGIN_PROXY_FORWARD_RESULT)
        return RR_CONTINUE_PROCESSING;
    proxy::ForwardResult result;
    if (!proxy::Decode(packet->data, packet->length, result)) {
        LogLine(
            ("RakNet: dropped malformed forwarding result from " + packet->systemAddress.ToString()).c_str());
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    if (!handler_) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    const SystemAddress coordinator = packet->systemAddress;
    const char* ip = result.proxyIp.c_str();
    switch (result.code) {
    case proxy::FORWARD_SUCCEEDED:
        handler_->OnForwardingSuccess(ip, result.proxyPort, coordinator, result.source, result.target,
                                      result.targetGuid, this);
        break;
    case proxy::FORWARD_NOTIFICATION:
        handler_->OnForwardingNotification(ip, result.proxyPort, coordinator, result.source, result.target,
                                           result.targetGuid, this);
        break;
    case proxy::FORWARD_NO_SERVERS_ONLINE:
        handler_->OnNoServersOnline(coordinator, result.source, result.target, result.targetGuid, this);
        break;
    case proxy::FORWARD_RECIPIENT_NOT_CONNECTED:
        handler_->OnRecipientNotConnected(coordinator, result.source, result.target, result.targetGuid, this);
        break;
    case proxy::FORWARD_ALL_SERVERS_BUSY:
        handler_->OnAllServersBusy(coordinator, result.source, result.target, result.targetGuid, this);
        break;
    case proxy::FORWARD_IN_PROGRESS:
        handler_->OnForwardingInProgress(ip, result.proxyPort, coordinator, result.source, result.target,
                                         result.targetGuid, this);
        break;
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

} // namespace RakNet

// The proxy coordinator: checks each request, asks the logged-in servers in turn for a relay, and
// tells both ends where it is.
#include "raknet/udp_proxy_coordinator.h"

#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_log.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/udp_proxy_messages.h"

#include <algorithm>

namespace RakNet {

namespace {

void LogMalformed(const char* what, const Packet& packet) {
    LogLine((std::string("RakNet: dropped malformed ") + what + " from " + packet.systemAddress.ToString())
                .c_str());
}

} // namespace

PluginReceiveResult UDPProxyCoordinator::OnReceive(Packet* packet) {
    if (packet->length == 0) return RR_CONTINUE_PROCESSING;
    switch (packet->data[0]) {
    case ID_PLUGIN_PROXY_SERVER_LOGIN:
        HandleLogin(*packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_PLUGIN_PROXY_FORWARD_REQUEST:
        HandleRequest(*packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_PLUGIN_PROXY_OPENED:
        HandleOpened(*packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_PLUGIN_PROXY_CLOSED:
        HandleClosed(*packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        std::erase(servers_, packet->systemAddress);
        return RR_CONTINUE_PROCESSING;
    default:
        return RR_CONTINUE_PROCESSING;
    }
}

void UDPProxyCoordinator::HandleLogin(const Packet& packet) {
    proxy::ServerLogin login;
    if (!proxy::Decode(packet.data, packet.length, login)) return LogMalformed("proxy server login", packet);
    if (password_.empty() || login.password != password_) {
        LogLine(("RakNet: refused proxy server login from " + packet.systemAddress.ToString()).c_str());
        return;
    }
    if (std::find(servers_.begin(), servers_.end(), packet.systemAddress) == servers_.end())
        servers_.push_back(packet.systemAddress);
}

void UDPProxyCoordinator::HandleRequest(const Packet& packet) {
    proxy::ForwardRequest request;
    if (!proxy::Decode(packet.data, packet.length, request))
        return LogMalformed("forwarding request", packet);
    Pending pending;
    pending.requester = packet.systemAddress;
    pending.source = request.source == UNASSIGNED_SYSTEM_ADDRESS ? packet.systemAddress : request.source;
    pending.target = request.target;
    pending.targetGuid = GetRakPeerInterface()->GetGuidFromSystemAddress(request.target);
    pending.timeoutMS = request.timeoutMS;
    if (pending.targetGuid == UNASSIGNED_RAKNET_GUID)
        return Answer(pending.requester, proxy::FORWARD_RECIPIENT_NOT_CONNECTED, pending);
    if (servers_.empty()) return Answer(pending.requester, proxy::FORWARD_NO_SERVERS_ONLINE, pending);
    if (!busyRoutes_.insert({pending.source, pending.target}).second)
        return Answer(pending.requester, proxy::FORWARD_IN_PROGRESS, pending);
    const uint32_t id = nextRequestId_++;
    pending_[id] = pending;
    TryNextServer(id);
}

void UDPProxyCoordinator::HandleOpened(const Packet& packet) {
    proxy::Opened opened;
    if (!proxy::Decode(packet.data, packet.length, opened)) return LogMalformed("relay answer", packet);
    const auto found = pending_.find(opened.requestId);
    if (found == pending_.end() || found->second.triedServers.empty() ||
        found->second.triedServers.back() != packet.systemAddress)
        return;
    if (opened.port == 0) return TryNextServer(opened.requestId);
    const Pending request = found->second;
    pending_.erase(found);
    const std::string ip = packet.systemAddress.ToString(false);
    Answer(request.requester, proxy::FORWARD_SUCCEEDED, request, ip, opened.port);
    Answer(request.target, proxy::FORWARD_NOTIFICATION, request, ip, opened.port);
}

void UDPProxyCoordinator::HandleClosed(const Packet& packet) {
    proxy::Closed closed;
    if (!proxy::Decode(packet.data, packet.length, closed)) return LogMalformed("relay end", packet);
    if (std::find(servers_.begin(), servers_.end(), packet.systemAddress) != servers_.end())
        busyRoutes_.erase({closed.source, closed.target});
}

void UDPProxyCoordinator::TryNextServer(uint32_t requestId) {
    Pending& request = pending_[requestId];
    RakPeerInterface* peer = GetRakPeerInterface();
    for (const SystemAddress& server : servers_) {
        if (std::find(request.triedServers.begin(), request.triedServers.end(), server) !=
            request.triedServers.end())
            continue;
        request.triedServers.push_back(server);
        proxy::Open open{requestId, request.source, request.target, request.timeoutMS};
        if (peer->SendPluginMessage(proxy::Encode(open), server)) return;
    }
    const Pending failed = request;
    pending_.erase(requestId);
    busyRoutes_.erase({failed.source, failed.target});
    Answer(failed.requester, proxy::FORWARD_ALL_SERVERS_BUSY, failed);
}

void UDPProxyCoordinator::Answer(const SystemAddress& to, uint8_t code, const Pending& request,
                                 const std::string& proxyIp, uint16_t proxyPort) {
    proxy::ForwardResult result;
    result.code = code;
    result.source = request.source;
    result.target = request.target;
    result.targetGuid = request.targetGuid;
    result.proxyIp = proxyIp;
    result.proxyPort = proxyPort;
    GetRakPeerInterface()->SendPluginMessage(proxy::Encode(result), to);
}

} // namespace RakNet

// The proxy result notices: made locally, never sent, pushed to the head of the receive queue.
#include "online/network_udp_proxy_result_handler.h"

#include "raknet/rak_peer_interface.h"

namespace network {

namespace {

// Turns the results of proxy forwarding into packets in this system's own receive queue, so its
// reader handles them like other messages. Success carries the relay's address and a failure
// carries a reason byte; both end in this function, which drops the notice when there is no client
// or the client has no peer. The forwarding notification queues nothing: it records the relay
// through which another system will come.
void PushNotice(RakNet::UDPProxyClient* client, const RakNet::SystemAddress& target, const uint8_t* bytes,
                unsigned length) {
    RakNet::RakPeerInterface* rak = client ? client->GetRakPeerInterface() : nullptr;
    if (!rak) return;
    // The packet must come from the peer's own allocator, because its receiver gives it back to
    // the peer.
    RakNet::Packet* notice = rak->AllocatePacket(length);
    for (unsigned i = 0; i < length; ++i)
        notice->data[i] = bytes[i];
    notice->systemAddress = target;
    // A target that is not connected has no known GUID, so the address is what identifies it.
    notice->guid = rak->GetGuidFromSystemAddress(target);
    // This mark tells the notice apart from a remote packet that happens to begin with 254 or 255.
    notice->wasGeneratedLocally = true;
    // The queue owns the packet from here on. As true puts it at the head, two notices pushed
    // before a read come out newest first.
    rak->PushBackPacket(notice, true);
}

void PushFailure(RakNet::UDPProxyClient* client, const RakNet::SystemAddress& target,
                 forward_failure_reason reason) {
    // Busy servers, for example, give the bytes 254 and 3.
    const uint8_t bytes[2] = {ID_REQUEST_FORWARD_FAILED, reason};
    PushNotice(client, target, bytes, sizeof bytes);
}

} // namespace

void cudp_proxy_client_result_handler::OnForwardingSuccess(
    const char* proxyIPAddress, unsigned short proxyPort, RakNet::SystemAddress, RakNet::SystemAddress,
    RakNet::SystemAddress targetAddress, RakNet::RakNetGUID, RakNet::UDPProxyClient* proxyClientPlugin) {
    // Byte 0 is the id and the relay's address record starts at byte 1. The packet's sender is the
    // target, so the address to connect to has to travel in the payload.
    uint8_t bytes[1 + RakNet::kAddressRecordBytes] = {ID_REQUEST_FORWARD_ACCEPTED};
    RakNet::WriteAddressRecord(RakNet::SystemAddress(proxyIPAddress, proxyPort), bytes + 1);
    PushNotice(proxyClientPlugin, targetAddress, bytes, sizeof bytes);
}

void cudp_proxy_client_result_handler::OnForwardingNotification(
    const char* proxyIPAddress, unsigned short proxyPort, RakNet::SystemAddress,
    RakNet::SystemAddress sourceAddress, RakNet::SystemAddress, RakNet::RakNetGUID, RakNet::UDPProxyClient*) {
    // Here this system is the target and the source is the requester. A later notification from
    // the same requester replaces its earlier relay.
    relays[sourceAddress] = RakNet::SystemAddress(proxyIPAddress, proxyPort);
}

void cudp_proxy_client_result_handler::OnNoServersOnline(RakNet::SystemAddress, RakNet::SystemAddress,
                                                         RakNet::SystemAddress targetAddress,
                                                         RakNet::RakNetGUID,
                                                         RakNet::UDPProxyClient* proxyClientPlugin) {
    PushFailure(proxyClientPlugin, targetAddress, forward_no_servers_online);
}

void cudp_proxy_client_result_handler::OnRecipientNotConnected(RakNet::SystemAddress, RakNet::SystemAddress,
                                                               RakNet::SystemAddress targetAddress,
                                                               RakNet::RakNetGUID,
                                                               RakNet::UDPProxyClient* proxyClientPlugin) {
    PushFailure(proxyClientPlugin, targetAddress, forward_recipient_not_connected);
}

void cudp_proxy_client_result_handler::OnAllServersBusy(RakNet::SystemAddress, RakNet::SystemAddress,
                                                        RakNet::SystemAddress targetAddress,
                                                        RakNet::RakNetGUID,
                                                        RakNet::UDPProxyClient* proxyClientPlugin) {
    PushFailure(proxyClientPlugin, targetAddress, forward_all_servers_busy);
}

void cudp_proxy_client_result_handler::OnForwardingInProgress(const char*, unsigned short,
                                                              RakNet::SystemAddress, RakNet::SystemAddress,
                                                              RakNet::SystemAddress targetAddress,
                                                              RakNet::RakNetGUID,
                                                              RakNet::UDPProxyClient* proxyClientPlugin) {
    // A forwarding already under way is reported as a failure with reason 4; the relay's address
    // and port are ignored, so the notice names no relay.
    PushFailure(proxyClientPlugin, targetAddress, forward_in_progress);
}

} // namespace network

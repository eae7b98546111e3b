// NAT type detection: the observed address and the probe from another port decide the type.
#include "raknet/nat_type_detection.h"

#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_log.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_wire.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace RakNet {

// Starts one run. The state is set before the request goes out, because Finish reports server_ and
// serverGuid_ and may be called right here. The GUID is kept so that OnReceive can match the
// probe, which comes from a port the client does not know.
void NatTypeDetectionClient::DetectNATType(SystemAddress serverAddress) {
    RakPeerInterface* peer = GetRakPeerInterface();
    if (!peer || running_) return;
    server_ = serverAddress;
    serverGuid_ = peer->GetGuidFromSystemAddress(serverAddress);
    running_ = true;
    answered_ = translated_ = probed_ = false;
    deadline_ = Clock::now() + answerWait_;
    if (peer->GetConnectionState(serverAddress) != IS_CONNECTED ||
        !peer->SendPluginMessage(wire::BodyWriter(ID_PLUGIN_NAT_TYPE_REQUEST).bytes(), serverAddress))
        Finish(NAT_TYPE_UNKNOWN);
}

// The answer wait is read when a run starts and the probe wait when the answer comes, so a change
// during a run can affect only its second half.
void NatTypeDetectionClient::SetWaits(TimeMS answerMS, TimeMS probeMS) {
    answerWait_ = std::chrono::milliseconds(answerMS);
    probeWait_ = std::chrono::milliseconds(probeMS);
}

// One deadline serves both waits. If answered_ is set and the run still goes on, the address is
// known to be translated and the probe is missing, hence the port-restricted result.
void NatTypeDetectionClient::Update() {
    if (!running_ || Clock::now() < deadline_) return;
    Finish(answered_ ? NAT_TYPE_PORT_RESTRICTED : NAT_TYPE_UNKNOWN);
}

PluginReceiveResult NatTypeDetectionClient::OnReceive(Packet* packet) {
    if (packet->length == 0) return RR_CONTINUE_PROCESSING;
    const uint8_t id = packet->data[0];
    if (id == ID_PLUGIN_NAT_PUNCH_DATAGRAM && packet->length == 2 &&
        packet->data[1] == static_cast<uint8_t>(wire::PunchKind::Probe)) {
        // Only the server's own probe counts, and it may come before the answer.
        if (running_ && packet->guid == serverGuid_) {
            probed_ = true;
            // Without the answer the probe decides nothing yet: a client that is not translated
            // can receive it too and has to be reported as NAT_TYPE_NONE.
            if (answered_) Finish(NAT_TYPE_FULL_CONE);
        }
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    if (id != ID_PLUGIN_NAT_TYPE_OBSERVED) return RR_CONTINUE_PROCESSING;
    wire::BodyReader reader(packet->data + 1, packet->length - 1);
    const SystemAddress observed = reader.address();
    if (!reader.finished()) {
        LogLine(
            ("RakNet: dropped malformed NAT type answer from " + packet->systemAddress.ToString()).c_str());
    } else if (running_ && !answered_ && packet->systemAddress == server_) {
        RakPeerInterface* peer = GetRakPeerInterface();
        const SystemAddress bound = peer->GetMyBoundAddress();
        // Bound to every local address, only the port can be compared.
        translated_ = observed.port != bound.port || (bound.ipv4 != 0 && observed.ipv4 != bound.ipv4);
        answered_ = true;
        if (!translated_)
            Finish(NAT_TYPE_NONE);
        else if (probed_)
            Finish(NAT_TYPE_FULL_CONE);
        else
            deadline_ = Clock::now() + probeWait_;
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

// Clears running_ first, so a later DetectNATType can start even if no peer is left to carry the
// notice.
void NatTypeDetectionClient::Finish(unsigned char type) {
    running_ = false;
    RakPeerInterface* peer = GetRakPeerInterface();
    if (!peer) return;
    Packet* notice = peer->AllocatePacket(2);
    notice->data[0] = ID_NAT_TYPE_DETECTION_RESULT;
    notice->data[1] = type;
    notice->systemAddress = server_;
    notice->guid = serverGuid_;
    notice->wasGeneratedLocally = false;
    peer->PushBackPacket(notice, false);
}

// Binds to port 0, which lets the system choose a free port. On failure the socket stays -1, and
// the server still answers with the observed address but sends no probe.
NatTypeDetectionServer::NatTypeDetectionServer() {
    probeSocket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (probeSocket_ >= 0 &&
        bind(probeSocket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(probeSocket_);
        probeSocket_ = -1;
    }
}

NatTypeDetectionServer::~NatTypeDetectionServer() {
    if (probeSocket_ >= 0) close(probeSocket_);
}

PluginReceiveResult NatTypeDetectionServer::OnReceive(Packet* packet) {
    if (packet->length == 0 || packet->data[0] != ID_PLUGIN_NAT_TYPE_REQUEST) return RR_CONTINUE_PROCESSING;
    RakPeerInterface* peer = GetRakPeerInterface();
    // A request is the identifier alone.
    if (packet->length != 1) {
        LogLine(
            ("RakNet: dropped malformed NAT type request from " + packet->systemAddress.ToString()).c_str());
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    peer->SendPluginMessage(
        wire::BodyWriter(ID_PLUGIN_NAT_TYPE_OBSERVED).address(packet->systemAddress).bytes(), packet->guid);
    if (probeSocket_ >= 0) {
        // The probe carries the server's GUID, which the client compares with the one it stored.
        // It may overtake the answer, and the client accepts both orders.
        const auto probe = wire::MakePunchDatagram(wire::PunchKind::Probe, peer->GetMyGUID().g);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // ipv4 is already in network byte order, while the port is in host order and needs htons.
        to.sin_addr.s_addr = packet->systemAddress.ipv4;
        to.sin_port = htons(packet->systemAddress.port);
        sendto(probeSocket_, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

} // namespace RakNet

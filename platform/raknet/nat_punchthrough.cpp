// The punch-through client and facilitator: the facilitator introduces the two sides, each pings the
// other's address from its own socket, and the first datagram heard from the partner opens the path.
#include "raknet/nat_punchthrough_client.h"

#include "raknet/nat_punchthrough_messages.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_log.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_wire.h"

#include <algorithm>
#include <string>

namespace RakNet {

namespace {

// Bounds the partners remembered in heardFrom_ before an attempt for them is punching. At the
// bound a new partner is ignored, while one already held can still have its address replaced.
constexpr size_t kMostEarlyPings = 64;

// Writes to the log directly, since the handlers that call it run inside Receive, which has
// released the peer's lock by then.
void LogMalformed(const char* what, const Packet& packet) {
    LogLine((std::string("RakNet: dropped malformed ") + what + " from " + packet.systemAddress.ToString())
                .c_str());
}

} // namespace

// Asks the facilitator to start and records the attempt; the outcome comes later as a notice from
// Update or OnReceive. A repeated request returns true because its notice has been queued, and it
// leaves the running attempt as it was.
bool NatPunchthroughClient::OpenNAT(RakNetGUID destination, const SystemAddress& facilitator) {
    RakPeerInterface* peer = GetRakPeerInterface();
    if (!peer || peer->GetConnectionState(facilitator) != IS_CONNECTED) return false;
    if (attempts_.count(destination.g)) {
        PushNotice(ID_NAT_ALREADY_IN_PROGRESS, true, UNASSIGNED_SYSTEM_ADDRESS, destination);
        return true;
    }
    // Sent before the attempt is recorded, so a message that could not go out leaves nothing
    // behind for Update to time out.
    if (!peer->SendPluginMessage(nat::Encode(nat::OpenRequest{destination}), facilitator)) return false;
    Attempt attempt;
    // Until the facilitator answers, nextStep is the deadline for that answer: with the defaults
    // 20 * 100 ms, so 2000 ms. The cast makes the product 64 bits wide.
    attempt.nextStep =
        Clock::now() + std::chrono::milliseconds(static_cast<uint64_t>(configuration_.punchAttempts) *
                                                 configuration_.timeBetweenPunchAttempts);
    attempts_[destination.g] = attempt;
    return true;
}

// Moves an attempt on when its nextStep is due. With the defaults, the first ping leaves at the
// next Update after the start and the other 19 follow about 100 ms apart; the step after the last
// ping finds pingsLeft at 0 and fails, so that ping too gets a whole interval for an answer.
void NatPunchthroughClient::Update() {
    RakPeerInterface* peer = GetRakPeerInterface();
    if (!peer) return;
    const auto now = Clock::now();
    for (auto it = attempts_.begin(); it != attempts_.end();) {
        Attempt& attempt = it->second;
        const uint64_t partner = it->first;
        ++it; // Finish erases the attempt
        if (now < attempt.nextStep) continue;
        if (attempt.awaitingFacilitator) {
            Finish(partner, ID_NAT_TARGET_UNRESPONSIVE, UNASSIGNED_SYSTEM_ADDRESS);
        } else if (attempt.pingsLeft == 0) {
            Finish(partner, ID_NAT_PUNCHTHROUGH_FAILED, attempt.address);
        } else {
            --attempt.pingsLeft;
            attempt.nextStep = now + std::chrono::milliseconds(configuration_.timeBetweenPunchAttempts);
            peer->SendRawDatagram(wire::MakePunchDatagram(wire::PunchKind::Ping, peer->GetMyGUID().g),
                                  attempt.address);
        }
    }
}

// Handles the facilitator's two messages and the punch datagrams the peer passes on as packets.
// The facilitator's messages are consumed even when malformed; packets with other identifiers go
// on to the next plugin or the application.
PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet) {
    if (packet->length == 0) return RR_CONTINUE_PROCESSING;
    switch (packet->data[0]) {
    case ID_PLUGIN_NAT_FAILED: {
        nat::Failed failed;
        if (!nat::Decode(packet->data, packet->length, failed)) {
            LogMalformed("punch-through failure", *packet);
        } else if (attempts_.count(failed.target.g)) {
            // This may also end an attempt that is already punching, as when the facilitator loses
            // the partner. A failure for a system without an attempt is ignored.
            Finish(failed.target.g, failed.noticeId, UNASSIGNED_SYSTEM_ADDRESS);
        }
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    case ID_PLUGIN_NAT_PUNCH_NOW: {
        nat::PunchNow start;
        if (!nat::Decode(packet->data, packet->length, start)) {
            LogMalformed("punch-through start", *packet);
            return RR_STOP_PROCESSING_AND_DEALLOCATE;
        }
        // On the side that asked, this finds the attempt OpenNAT recorded; on the other side it
        // creates one, which is why initiator is taken from the message.
        Attempt& attempt = attempts_[start.partner.g];
        attempt.address = start.partnerAddress;
        attempt.initiator = start.initiator;
        attempt.awaitingFacilitator = false;
        attempt.pingsLeft = configuration_.punchAttempts;
        // Due at once, so the next Update sends the first ping.
        attempt.nextStep = Clock::now();
        const auto early = heardFrom_.find(start.partner.g);
        // The partner's datagram came before this message, so the attempt ends without a ping. The
        // address it came from is reported, not the one in the message.
        if (early != heardFrom_.end()) Finish(start.partner.g, ID_NAT_PUNCHTHROUGH_SUCCEEDED, early->second);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    case ID_PLUGIN_NAT_PUNCH_DATAGRAM:
        if (packet->length == 2 && packet->data[1] == static_cast<uint8_t>(wire::PunchKind::Probe))
            return RR_CONTINUE_PROCESSING; // for the NAT type detection client
        HandlePunchDatagram(*packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    default:
        return RR_CONTINUE_PROCESSING;
    }
}

// A ping is answered with a pong even when no attempt exists, because the partner may have been
// told to start first. Ping and pong both count as having heard the partner: they end an attempt
// that is punching, or else are remembered for the start message.
void NatPunchthroughClient::HandlePunchDatagram(const Packet& packet) {
    RakPeerInterface* peer = GetRakPeerInterface();
    if (packet.length != 2 || !peer) return;
    if (packet.data[1] == static_cast<uint8_t>(wire::PunchKind::Ping))
        peer->SendRawDatagram(wire::MakePunchDatagram(wire::PunchKind::Pong, peer->GetMyGUID().g),
                              packet.systemAddress);
    const uint64_t partner = packet.guid.g;
    const auto attempt = attempts_.find(partner);
    if (attempt != attempts_.end() && !attempt->second.awaitingFacilitator) {
        // The datagram's source is reported instead of attempt.address, as a NAT may have given
        // the partner another port towards this system.
        Finish(partner, ID_NAT_PUNCHTHROUGH_SUCCEEDED, packet.systemAddress);
    } else if (heardFrom_.size() < kMostEarlyPings || heardFrom_.count(partner)) {
        heardFrom_[partner] = packet.systemAddress;
    }
}

// Ends the work for one partner and queues its notice. The initiator flag has to be read before
// the attempt is erased; without an attempt this side counts as the one that asked.
void NatPunchthroughClient::Finish(uint64_t partner, uint8_t noticeId, SystemAddress address) {
    const auto attempt = attempts_.find(partner);
    const bool initiator = attempt == attempts_.end() || attempt->second.initiator;
    if (attempt != attempts_.end()) attempts_.erase(attempt);
    heardFrom_.erase(partner);
    PushNotice(noticeId, initiator, address, RakNetGUID(partner));
}

// Queues a two-byte packet that Receive later hands out with the partner as its sender.
// AllocatePacket marks its packets as generated locally, so the flag is cleared here.
void NatPunchthroughClient::PushNotice(uint8_t noticeId, bool initiator, const SystemAddress& address,
                                       RakNetGUID guid) {
    RakPeerInterface* peer = GetRakPeerInterface();
    if (!peer) return;
    Packet* notice = peer->AllocatePacket(2);
    notice->data[0] = noticeId;
    notice->data[1] = initiator ? 1 : 0;
    notice->systemAddress = address;
    notice->guid = guid;
    notice->wasGeneratedLocally = false;
    peer->PushBackPacket(notice, false);
}

PluginReceiveResult NatPunchthroughServer::OnReceive(Packet* packet) {
    if (packet->length == 0) return RR_CONTINUE_PROCESSING;
    switch (packet->data[0]) {
    case ID_PLUGIN_NAT_OPEN_REQUEST:
        HandleRequest(*packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        // The notice is only observed here: it goes on, so the application learns of the ended
        // connection as well.
        HandleLost(packet->guid);
        return RR_CONTINUE_PROCESSING;
    default:
        return RR_CONTINUE_PROCESSING;
    }
}

// Introduces two connected systems to each other, using the addresses the facilitator itself sees
// for them. A target that is not connected, or that is the requester itself, is answered with a
// failure and no pairing.
void NatPunchthroughServer::HandleRequest(const Packet& packet) {
    RakPeerInterface* peer = GetRakPeerInterface();
    nat::OpenRequest request;
    if (!nat::Decode(packet.data, packet.length, request)) {
        LogMalformed("punch-through request", packet);
        return;
    }
    const SystemAddress target = peer->GetSystemAddressFromGuid(request.target);
    if (target == UNASSIGNED_SYSTEM_ADDRESS || request.target == packet.guid) {
        peer->SendPluginMessage(nat::Encode(nat::Failed{ID_NAT_TARGET_NOT_CONNECTED, request.target}),
                                packet.guid);
        return;
    }
    peer->SendPluginMessage(nat::Encode(nat::PunchNow{request.target, target, true}), packet.guid);
    peer->SendPluginMessage(nat::Encode(nat::PunchNow{packet.guid, packet.systemAddress, false}),
                            request.target);
    const auto now = Clock::now();
    // Expired pairings are dropped whenever a new one is added, so they do not pile up while no
    // connection is lost.
    pairings_.erase(
        std::remove_if(pairings_.begin(), pairings_.end(), [&](const Pairing& p) { return now >= p.until; }),
        pairings_.end());
    pairings_.push_back(Pairing{packet.guid, request.target, now + punchWindow_});
}

// Each side still punching with the lost system hears that the punch-through cannot go on.
void NatPunchthroughServer::HandleLost(const RakNetGUID& lost) {
    RakPeerInterface* peer = GetRakPeerInterface();
    // A loss 500 ms into the default window of 2000 ms is reported to the other side; one after
    // 2500 ms is not, since the pairing has run out.
    const auto now = Clock::now();
    for (auto it = pairings_.begin(); it != pairings_.end();) {
        const bool involved = it->requester == lost || it->target == lost;
        if (involved && now < it->until) {
            const RakNetGUID other = it->requester == lost ? it->target : it->requester;
            peer->SendPluginMessage(nat::Encode(nat::Failed{ID_NAT_CONNECTION_TO_TARGET_LOST, lost}), other);
        }
        // Pairings of the lost system and expired ones go. erase returns the next element, so the
        // iterator must not be advanced as well.
        it = involved || now >= it->until ? pairings_.erase(it) : it + 1;
    }
}

} // namespace RakNet

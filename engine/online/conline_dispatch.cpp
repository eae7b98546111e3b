// The online client's frame pump: time-outs, then every waiting packet, each handed to the table of
// its sender.
#include "base/engine_log.h"
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/launch_message.h"
#include "online/lobby_messages.h"
#include "online/login_messages.h"
#include "online/match_chat.h"
#include "online/network_udp_proxy_result_handler.h"
#include "online/online_wire.h"
#include "online/packet_reader.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_packet.h"

namespace {

// A packet count, not a time limit. With 5000 packets waiting, three updates empty the queue:
// 2048, 2048, then 904.
constexpr int MostPacketsPerUpdate = 2048;

// Acceptance is in the list because IsServerPacket needs every notice that can come before the
// server is known. Both packet tables catch it in a case of its own, so what reaches their default
// branches is a failed attempt.
bool IsConnectionNotice(uint8_t id) {
    switch (id) {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
    case RakNet::ID_ALREADY_CONNECTED:
    case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
    case RakNet::ID_CONNECTION_BANNED:
    case RakNet::ID_INVALID_PASSWORD:
    case RakNet::ID_INCOMPATIBLE_PROTOCOL_VERSION:
        return true;
    default:
        return false;
    }
}

void LogNatType(uint8_t type) {
    static const char* const names[] = {"NAT type none", "NAT type full cone", "NAT type address restricted",
                                        "NAT type port restricted", "NAT type symmetric"};
    // The type is a byte from the packet, so it is checked before it indexes the table. The 5 is
    // the number of names and must change together with them.
    if (type < 5)
        engine_log << names[type] << std::endl;
    else
        engine_log << "NAT type found misc " << static_cast<char>(type) << std::endl;
}

} // namespace

// Does nothing without a peer. The connection check comes after the packets, so that connections
// taken from this update's packets already count in it.
void conline::Update() {
    if (!peer) return;
    RunTimeouts();
    // Bounded, so a system that floods cannot hold the frame here: the rest waits for the next update.
    int handled = 0;
    while (handled++ < MostPacketsPerUpdate) {
        RakNet::Packet* packet = peer->rak_peer->Receive();
        if (!packet) break;
        HandlePacket(*packet);
        // The packet's bytes go back to RakNet here, so a handler must copy whatever it wants to
        // keep beyond its return.
        peer->rak_peer->DeallocatePacket(packet);
        // A handler may have released the peer (nothing does today, but the loop must not outlive it).
        if (!peer) return;
    }
    CheckAllConnected();
}

bool conline::IsServerPacket(const RakNet::Packet& packet) const {
    if (packet.wasGeneratedLocally) return false;
    // After acceptance both the GUID and the address must match, and the notice rule below no
    // longer applies: a connection notice about a player then fails here and reaches
    // HandlePeerPacket.
    if (server_guid != RakNet::UNASSIGNED_RAKNET_GUID)
        return packet.guid == server_guid && packet.systemAddress == server_address;
    // Before the server accepts, only the notices about this client's own attempt are the server's.
    return attempt_active_ && packet.length > 0 && IsConnectionNotice(packet.data[0]) &&
           packet.systemAddress == attempt_address_;
}

void conline::HandlePacket(const RakNet::Packet& packet) {
    // Guards the reads of data[0] here and in both tables, which do not check the length again.
    if (packet.length == 0 || !packet.data) return;
    const uint8_t id = packet.data[0];
    // A message that ends early throws from whichever handler reads it. Catching it here drops
    // only that packet and lets Update go on with the next; what the handler changed before the
    // throw stays changed.
    try {
        // Taken before the sender is looked at, so the result is logged whoever sent it.
        if (id == RakNet::ID_NAT_TYPE_DETECTION_RESULT) {
            PacketReader in(packet);
            LogNatType(online_wire::ReadU8(in));
            return;
        }
        // The sender decides the meaning of an id: a lost connection is the server's in one table
        // and a player's in the other, and Chat is a channel line or a player's line.
        if (IsServerPacket(packet))
            HandleServerPacket(packet);
        else
            HandlePeerPacket(packet);
    } catch (const stx::abstract_reader::past_end_exception&) {
        engine_log << "Network: Malformed Packet " << static_cast<int>(id) << std::endl;
    }
}

void conline::HandleServerPacket(const RakNet::Packet& packet) {
    const uint8_t id = packet.data[0];
    // The reader starts behind the id byte, so the handlers given it read the body only.
    PacketReader in(packet);
    switch (id) {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        ConnectionAccepted(packet);
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        Disconnected(false);
        return;
    case RakNet::ID_CONNECTION_LOST:
        Disconnected(true);
        return;
    case online_message::Login:
        HandleLoginReply(in);
        return;
    case online_message::WrongVersion:
        // A zero deadline means no login is waiting, so the notice is ignored. Clearing it below
        // also makes a second notice do nothing.
        if (!login_deadline) return;
        CloseServerConnection();
        login_deadline = 0;
        RaiseLoginResult("incorrect version");
        return;
    case online_message::ServerShutdown: {
        const uint32_t seconds = DecodeServerShutdown(in);
        if (ui_) ui_->OnServerShutdown(seconds);
        return;
    }
    case online_message::Echo:
        // Returned byte for byte, id included. The GUID is set by now, since before acceptance
        // only connection notices pass IsServerPacket.
        peer->Send(server_guid, packet.data, packet.length);
        return;
    case online_message::Launch:
        HandleLaunch(in);
        return;
    case online_message::Chat:
        HandleChat(in);
        return;
    case online_message::Whisper:
        HandleWhisper(in);
        return;
    case online_message::ClientList:
        HandleClientList(in);
        return;
    case online_message::JoinQueue:
        HandlePlayerJoinRoom(in);
        return;
    case online_message::LeaveQueue:
        HandlePlayerLeaveRoom(in);
        return;
    case online_message::RoomCounts:
        HandleRoomCounts(in);
        return;
    case online_message::FriendList:
        HandleFriendList(in);
        return;
    case online_message::FriendStatus:
        HandleFriendStatus(in);
        return;
    case online_message::FriendChange:
        HandleFriendChange(in);
        return;
    case online_message::CreateAlliance:
        HandleCreateAlliance(packet);
        return;
    case online_message::AllianceBank:
        HandleAllianceBank(packet);
        return;
    case online_message::AllianceData:
        HandleAllianceData(in);
        return;
    case online_message::AllAllianceData:
        HandleAllAllianceData(in);
        return;
    case online_message::AllianceMembers:
        HandleAllianceMembers(in);
        return;
    case online_message::AllianceMembership:
        HandleAllianceMembership(in);
        return;
    case online_message::News:
        HandleNews(in);
        return;
    case online_message::Referral:
        HandleReferral(in);
        return;
    case online_message::Announcement:
        HandleAnnouncement(in);
        return;
    case online_message::Rankings:
        HandleRankings(in);
        return;
    case online_message::OwnTrade:
        HandleOwnTrade(in);
        return;
    case online_message::AllTrades:
        HandleAllTrades(in);
        return;
    default:
        if (IsConnectionNotice(id)) ConnectionFailed(id);
        // Every other id is no message of this client's: dropped.
        return;
    }
}

void conline::HandlePeerPacket(const RakNet::Packet& packet) {
    // Without a peer there are no players: nothing to connect, close or exchange.
    if (!peer) return;
    const uint8_t id = packet.data[0];
    PacketReader in(packet);
    switch (id) {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        TakeConnection(packet, true);
        return;
    case RakNet::ID_NEW_INCOMING_CONNECTION:
        TakeConnection(packet, false);
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
        PlayerLeft(packet, id == RakNet::ID_CONNECTION_LOST);
        return;
    case RakNet::ID_NAT_TARGET_NOT_CONNECTED:
    case RakNet::ID_NAT_TARGET_UNRESPONSIVE:
    case RakNet::ID_NAT_CONNECTION_TO_TARGET_LOST:
    case RakNet::ID_NAT_ALREADY_IN_PROGRESS:
    case RakNet::ID_NAT_PUNCHTHROUGH_FAILED:
        PunchFailed(packet, online_wire::ReadU8(in) != 0);
        return;
    case RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        // The byte after the id is nonzero on the side that asked for the punch-through and zero
        // on the other.
        PunchSucceeded(packet, online_wire::ReadU8(in) != 0);
        return;
    case network::ID_REQUEST_FORWARD_ACCEPTED:
        ForwardingAccepted(packet, in);
        return;
    case network::ID_REQUEST_FORWARD_FAILED:
        ForwardingFailed(packet, in);
        return;
    case online_message::Input: {
        // Also while this machine still loads the scenario: a faster player's first turns arrive then,
        // and dropping them would leave this machine a fake turn where the others hold real commands.
        if (!match || match->state < match_launching) return;
        // The slot comes from the connection the packet arrived on, not from its contents, so a
        // player can deliver turns for its own slot only. The result -1, no present remote player,
        // drops the packet.
        const int slot = SenderSlot(packet);
        if (slot >= 0) ReceiveInput(in, static_cast<uint32_t>(slot));
        return;
    }
    case online_message::Chat:
        HandlePeerChat(packet, in);
        return;
    default:
        if (IsConnectionNotice(id)) PlayerConnectFailed(packet, id);
        return;
    }
}

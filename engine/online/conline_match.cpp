// The online client's match: the launch message, the connections to the other players (directly,
// through NAT punch-through or through the UDP proxy), lost players, the launch time-outs and the
// end of a match.
//
// Each player opens the connections to the players in the slots below its own and accepts those of
// the players above. A connection belongs to a slot only when it comes from the GUID the server
// announced for it and from an address that player is known by (announced, punched or relayed), so
// nobody takes a slot by claiming its GUID alone.
#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/launch_message.h"
#include "online/network_udp_proxy_result_handler.h"
#include "online/online_wire.h"
#include "raknet/nat_punchthrough_client.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_packet.h"
#include "stx/exceptions.h"

namespace {

std::string WithPort(const RakNet::SystemAddress& address) {
    return network::ToString(address, true);
}

// PlayerLeft resets a slot's connected_guid to the unassigned value; such a slot counts as not
// connected without the peer being asked.
bool IsConnected(network::peer& peer, const RakNet::RakNetGUID& guid) {
    return guid != RakNet::UNASSIGNED_RAKNET_GUID &&
           peer.rak_peer->GetConnectionState(guid) == RakNet::IS_CONNECTED;
}

} // namespace

// The callback in settings_ wins over the engine settings, and without either the defaults of
// conline_match_settings stand. The values are read anew on each call, so StartLaunch,
// CheckAllConnected and PlayerLeft can see different ones within one match.
conline_match_settings conline::MatchSettings() const {
    if (settings_.match_settings) return settings_.match_settings();
    conline_match_settings values;
    if (!engine_settings.exists()) return values;
    const QuellmarSetting& s = *engine_settings;
    values.auto_change_input_delay = s.autoChangeMultiplayerInputDelay;
    values.initial_input_delay = s.initialMultiplayerInputDelay;
    values.delay_threshold = s.delayInputThreshold;
    values.thorough_sync_check = s.thoroughOutOfSyncCheck;
    return values;
}

void conline::RaiseLaunchStatus(const std::string& text) {
    if (ui_) ui_->OnGameLaunchStatus(text);
}

void conline::HandleLaunch(stx::memfile::reader& in) {
    const uint32_t step = online_wire::ReadU8(in);
    engine_log << "-ID_LAUNCH_GAME step=" << step << std::endl;
    switch (step) {
    case LaunchStarting:
        StartLaunch(in);
        return;
    case LaunchConnect:
        StartConnecting();
        return;
    case LaunchCanceled:
        CancelLaunch();
        return;
    default:
        return;
    }
}

void conline::StartLaunch(stx::memfile::reader& in) {
    // Decoded whole first, so a short message leaves the current match as it was.
    LaunchStart start = DecodeLaunchStart(in, MaxMatchPlayers);
    // The old match's players are not this one's: their connections close before it goes.
    if (match) EndMultiplayerGame();
    // DecodeLaunchStart returns without reading the players in exactly these cases, so start.slots
    // is empty and the loop below would index past its end. By now the old match has ended, so a
    // refused launch leaves no match.
    if (start.count > MaxMatchPlayers || start.own >= start.count) {
        engine_log << "Refused the launch of " << start.count << " players with the local player in slot "
                   << start.own << std::endl;
        return;
    }
    const conline_match_settings settings = MatchSettings();
    match = std::make_unique<conline_match>();
    match->random_seed = start.seed;
    match->match_type = start.type;
    match->own_number = start.own;
    match->slots.resize(start.count);
    for (uint32_t i = 0; i < start.count; ++i) {
        conline_player_slot& slot = match->slots[i];
        LaunchSlot& announced = start.slots[i];
        slot.address = announced.address;
        slot.guid = announced.guid;
        engine_log << WithPort(slot.address) << std::endl;
        engine_log << network::ToString(slot.guid) << std::endl;
        slot.is_local = i == start.own;
        slot.user_id = announced.userId;
        slot.name = std::move(announced.name);
        slot.level = announced.level;
        slot.race = announced.race;
        slot.last_turn = settings.initial_input_delay == 0 ? NoTurn : 0;
    }
    match->map_index = LaunchMapNumber(start.map, start.seed);
    match->scenario_path = LaunchScenarioPath(match->map_index);
    match->state = match_starting;
    RaiseLaunchStatus("starting");
    engine_log << "Starting multiplayer launch and got map \"" << match->scenario_path << "\"" << std::endl;
    match->launch_deadline = settings_.clock() + LaunchWait;
}

void conline::StartConnecting() {
    // A connect step counts only while the launch is starting, so a repeated one does not punch to
    // the same players again once the connecting state is reached.
    if (!match || match->state != match_starting) return;
    match->launch_deadline = 0;
    RaiseLaunchStatus("connecting to other players");
    // With own_number 2 the slots asked for are 0 and 1, while the player in slot 0 asks for
    // nobody and waits for the rest. The outcome of each request comes later, through
    // PunchSucceeded or PunchFailed.
    for (uint32_t i = 0; i < match->own_number; ++i) {
        RakNet::NatPunchthroughClient* punch = peer->nat_punchthrough_client.get();
        if (!punch || !punch->OpenNAT(match->slots[i].guid, server_address)) {
            RaiseLaunchStatus("could not punch through NAT immediate");
            return;
        }
    }
    match->state = match_connecting;
    // From here until CheckAllConnected finds everyone, this one deadline covers punching,
    // forwarding and connecting together; none of the later steps extends it.
    match->connect_deadline = settings_.clock() + ConnectWait;
}

void conline::CancelLaunch() {
    // The canceled match's players are not the next one's: their connections close first.
    CloseMatchConnections();
    match.reset();
    RaiseLaunchStatus("game canceled");
}

// The slot lives inside match, so when Connect fails at once and the match ends, the reference is
// dead on return. Callers must leave without touching the slot or the match again, as
// PunchSucceeded and ForwardingAccepted do.
void conline::ConnectToSlot(conline_player_slot& slot) {
    if (!peer->Connect(slot.address)) {
        EndMultiplayerGame();
        RaiseLaunchStatus("could not connect to other players immediate");
        return;
    }
    engine_log << "connecting to player at " << WithPort(slot.address) << std::endl;
}

void conline::PunchSucceeded(const RakNet::Packet& packet, bool asked) {
    engine_log << "ID_NAT_PUNCHTHROUGH_SUCCEEDED " << network::ToString(packet.guid) << std::endl;
    if (!MatchConnecting()) return;
    if (!asked) {
        // The player above asked for this path: its connection will come from the punched address.
        for (uint32_t i = match->own_number + 1; i < match->slots.size(); ++i)
            if (match->slots[i].guid == packet.guid) match->slots[i].reached_by = packet.systemAddress;
        return;
    }
    engine_log << "match->own_number=" << match->own_number << std::endl;
    engine_log << "p->get_address()=" << WithPort(packet.systemAddress) << std::endl;
    for (uint32_t i = 0; i < match->own_number; ++i) {
        conline_player_slot& slot = match->slots[i];
        if (slot.guid != packet.guid) continue;
        // The punched address replaces the announced one before dialling, because
        // PlayerConnectFailed and TakeConnection recognise the slot by the address the attempt
        // went to.
        slot.address = packet.systemAddress;
        ConnectToSlot(slot);
        return;
    }
}

void conline::PunchFailed(const RakNet::Packet& packet, bool asked) {
    engine_log << "ID_NAT_PUNCHTHROUGH_FAILED " << WithPort(packet.systemAddress) << " "
               << network::ToString(packet.guid) << std::endl;
    if (!MatchConnecting() || !asked) return;
    for (uint32_t i = 0; i < match->own_number; ++i) {
        const conline_player_slot& slot = match->slots[i];
        if (slot.guid != packet.guid) continue;
        bool requested = false;
        // A critical exception leaves `requested` false, so it is logged like a plain refusal. The
        // match is kept either way, and if no connection follows, connect_deadline ends it.
        try {
            requested = peer->RequestForwarding(server_address, slot.address);
        } catch (const stx::critical_exception&) {
        }
        engine_log << "requesting connection forwarding to " << network::ToString(slot.address, false)
                   << (requested ? "" : " failed immediately") << std::endl;
        return;
    }
}

void conline::ForwardingAccepted(const RakNet::Packet& packet, stx::memfile::reader& in) {
    const std::string record = online_wire::ReadBytes(in, RakNet::kAddressRecordBytes);
    RakNet::SystemAddress proxy = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    RakNet::ReadAddressRecord(reinterpret_cast<const unsigned char*>(record.data()), record.size(), proxy);
    engine_log << "ID_REQUEST_FORWARD_ACCEPTED " << WithPort(proxy) << " " << WithPort(packet.systemAddress)
               << " " << network::ToString(packet.guid) << std::endl;
    if (!MatchConnecting()) return;
    // The slot still holds the address given to RequestForwarding, which the packet's address is
    // matched against; the relay's address then takes its place.
    for (uint32_t i = 0; i < match->own_number; ++i) {
        conline_player_slot& slot = match->slots[i];
        if (slot.address != packet.systemAddress) continue;
        slot.address = proxy;
        ConnectToSlot(slot);
        return;
    }
}

void conline::ForwardingFailed(const RakNet::Packet& packet, stx::memfile::reader& in) {
    const uint32_t reason = online_wire::ReadU8(in);
    engine_log << "ID_REQUEST_FORWARD_FAILED " << WithPort(packet.systemAddress) << " "
               << network::ToString(packet.guid) << " " << reason << std::endl;
    if (!MatchConnecting()) return;
    for (uint32_t i = 0; i < match->own_number; ++i) {
        if (match->slots[i].address != packet.systemAddress) continue;
        // Forwarding is the last way tried to reach this player, so the match ends. The return
        // matters: match is null afterwards and the loop condition would read through it.
        EndMultiplayerGame();
        RaiseLaunchStatus("could not punch through NAT fail");
        return;
    }
}

void conline::TakeConnection(const RakNet::Packet& packet, bool opened) {
    engine_log << (opened ? "ID_CONNECTION_REQUEST_ACCEPTED " : "ID_NEW_INCOMING_CONNECTION ")
               << WithPort(packet.systemAddress) << " " << network::ToString(packet.guid) << std::endl;
    bool taken = false;
    if (MatchConnecting()) {
        const uint32_t own = match->own_number;
        // A connection this client opened can belong only to a slot below its own, an incoming one
        // only to a slot above. With own_number 2 among 4 players, the first case searches slots 0
        // and 1, the second slot 3.
        const uint32_t first = opened ? 0 : own + 1;
        const uint32_t end = opened ? own : static_cast<uint32_t>(match->slots.size());
        const auto* relays = peer->proxy_result_handler ? &peer->proxy_result_handler->relays : nullptr;
        for (uint32_t i = first; i < end; ++i) {
            conline_player_slot& slot = match->slots[i];
            if (slot.guid != packet.guid) continue;
            bool known = slot.address == packet.systemAddress || slot.reached_by == packet.systemAddress;
            // An incoming relayed connection shows the relay's address instead of the player's, so
            // the slot's address is looked up in the relay table and the result compared with the
            // sender.
            if (!known && !opened && relays) {
                const auto relay = relays->find(slot.address);
                known = relay != relays->end() && relay->second == packet.systemAddress;
            }
            if (!known) continue;
            // PlayerLeft later finds the slot by this address, while CheckAllConnected and
            // CloseMatchConnections work from connected_guid, so both must describe the live
            // connection.
            slot.address = packet.systemAddress;
            slot.connected_guid = packet.guid;
            taken = true;
        }
    }
    if (taken) return;
    engine_log << "close_connection(" << network::ToString(packet.guid) << ")" << std::endl;
    // Whatever fits no slot is hung up on, including a connection that comes when no match is
    // connecting.
    peer->CloseConnection(packet.guid);
}

void conline::PlayerConnectFailed(const RakNet::Packet& packet, uint8_t id) {
    if (!MatchConnecting()) return;
    // A failed attempt reports the address it went to; no connection, so no GUID, exists yet.
    for (uint32_t i = 0; i < match->own_number; ++i) {
        if (match->slots[i].address != packet.systemAddress) continue;
        engine_log << "misc connection error (" << static_cast<int>(id) << ") from "
                   << network::ToString(packet.guid) << std::endl;
        EndMultiplayerGame();
        RaiseLaunchStatus("could not connect to other players misc");
        return;
    }
}

void conline::PlayerLeft(const RakNet::Packet& packet, bool lost) {
    if (!match) return;
    engine_log << (lost ? "ID_CONNECTION_LOST " : "ID_DISCONNECTION_NOTIFICATION ")
               << WithPort(packet.systemAddress) << std::endl;
    // The comparison relies on the starting and connecting states being ordered before
    // match_launching. Up to that point losing a player ends the match, whatever the sync setting
    // says.
    if (match->state < match_launching) {
        RaiseLaunchStatus(std::string("could not connect to other players ") +
                          (lost ? "lost" : "disconnect"));
        EndMultiplayerGame();
        return;
    }
    if (MatchSettings().thorough_sync_check) {
        EndMultiplayerGame();
        return;
    }
    std::string name;
    for (conline_player_slot& slot : match->slots) {
        if (slot.is_local || slot.HasLeft() || slot.address != packet.systemAddress) continue;
        name = slot.name;
        // Clearing the address and both GUIDs cuts the slot off from its old connection: a later
        // packet from that address no longer matches it, and IsConnected reports false for it. The
        // slot itself stays, so the other players keep their numbers.
        slot.address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        slot.connected_guid = RakNet::UNASSIGNED_RAKNET_GUID;
        slot.guid = RakNet::UNASSIGNED_RAKNET_GUID;
        break;
    }
    if (ui_) ui_->OnPlayerDisconnected(name);
}

void conline::CheckAllConnected() {
    if (!MatchConnecting() || !peer) return;
    // One slot without a live connection is enough to keep waiting. The local slot is skipped, so
    // in a match of one player there is nothing to wait for.
    for (const conline_player_slot& slot : match->slots)
        if (!slot.is_local && !IsConnected(*peer, slot.connected_guid)) return;
    match->connect_deadline = 0;
    if (ui_) {
        ui_->launchRequest.scenario = match->scenario_path;
        // Slots count from 0 and the launch request's players from 1: own_number 2 becomes player
        // 3.
        ui_->launchRequest.localPlayer = static_cast<int32_t>(match->own_number + 1);
        ui_->launchRequest.randomSeed = match->random_seed;
        ui_->launchRequest.loadingMusic.clear();
        ui_->launchRequest.flag = true;
    }
    RaiseLaunchStatus("launching map");
    match->state = match_launching;
    match->input_delay = MatchSettings().initial_input_delay;
    for (conline_player_slot& slot : match->slots) {
        slot.turns.clear();
        // With a delay of 3, turns 0, 1 and 2 of each slot get one placeholder event and turn 3 is
        // the first without; a delay of 0 adds none.
        for (uint32_t t = 0; t < match->input_delay; ++t) {
            engine_log << "adding fake input for " << t << std::endl;
            slot.turns[t].events.emplace_back(0);
        }
    }
}

void conline::RunMatchTimeouts(int64_t now) {
    if (!match) return;
    const struct {
        int64_t conline_match::*deadline;
        const char* text;
    } waits[] = {
        {&conline_match::launch_deadline, "server never gave ok"},
        {&conline_match::connect_deadline, "could not connect to other players time out"},
        {&conline_match::wait_deadline, "no communication from player"},
    };
    for (const auto& wait : waits) {
        // Zero marks a deadline that is not running, and a wait has run out only once `now` is
        // past it, not when the two are equal. EndMultiplayerGame resets match, so the pointer is
        // tested again for each row.
        if (!match || !(match.get()->*wait.deadline) || now <= match.get()->*wait.deadline) continue;
        match.get()->*wait.deadline = 0;
        EndMultiplayerGame();
        RaiseLaunchStatus(wait.text);
    }
}

void conline::CloseMatchConnections() {
    if (!match || !peer) return;
    // Working from connected_guid closes only the connections TakeConnection gave to a slot. The
    // slots are needed for this, so it has to run before match is reset.
    for (const conline_player_slot& slot : match->slots) {
        if (!IsConnected(*peer, slot.connected_guid)) continue;
        engine_log << "close_connection(" << network::ToString(slot.connected_guid) << ")" << std::endl;
        peer->CloseConnection(slot.connected_guid);
    }
}

// Callers must not use match, or a reference to one of its slots, after this. It raises no launch
// status, so a caller that wants one shown raises it itself.
void conline::EndMultiplayerGame() {
    CloseMatchConnections();
    match.reset();
    engine_log << "end_multiplayer_game()" << std::endl;
}

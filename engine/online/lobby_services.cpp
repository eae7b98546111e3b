// The lobby's conversation and queue services: channel membership, whispers, client lists, the
// battle queue and the room counts; requests to the server and the handlers of its answers.
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/lobby_messages.h"
#include "online/match_chat.h"
#include "online/online_wire.h"

#include <algorithm>
#include <map>

using online_wire::StartMessage;

// Two conditions: a peer object exists and the connection is up. Whispers, the battle queue and
// the trades test the peer alone, so they can be handed over when this still gives false.
bool conline::Connected() const {
    return peer && connected;
}

void conline::SetChatChannel(int32_t channel, bool add) {
    if (!Connected()) return;
    stx::memfile::writer out = StartMessage(online_message::ChatChannel);
    online_wire::WriteU8(out, add ? 1 : 0);
    // The channel is cut to its low byte with no range test: 256 becomes 0 and -1 becomes 255.
    online_wire::WriteU8(out, static_cast<uint8_t>(channel & 0xFF));
    SendToServer(out);
}

void conline::RequestClientList(int32_t channel) {
    if (!Connected()) return;
    stx::memfile::writer out = StartMessage(online_message::ClientList);
    online_wire::WriteU8(out, static_cast<uint8_t>(channel & 0xFF));
    SendToServer(out);
}

void conline::SendWhisper(uint64_t userId, const std::string& text) {
    // An empty whisper is dropped here, before a message is started.
    if (!peer || text.empty()) return;
    stx::memfile::writer out = StartMessage(online_message::Whisper);
    online_wire::WriteU64(out, userId);
    // A text that is too long is shortened to MaxChatBytes, not refused. HandleWhisper drops an
    // incoming text above the same limit, so the two have to agree.
    online_wire::WriteBytes(out, text.substr(0, MaxChatBytes));
    SendToServer(out);
}

void conline::JoinBattleQueue(uint32_t value1, uint32_t value2, uint8_t value3, int32_t playersWanted,
                              uint8_t value5, bool flag) {
    // The range test also protects the packing below: 2 to 8 players fit the low bits and leave
    // the top bit free for the flag.
    if (!peer || playersWanted < MinQueuePlayers || playersWanted > MaxQueuePlayers) return;
    stx::memfile::writer out = StartMessage(online_message::JoinQueue);
    online_wire::WriteU32(out, value1);
    online_wire::WriteU32(out, value2);
    online_wire::WriteU8(out, value3);
    // Players and flag share one byte: 4 players with the flag set give 0x84, without it 0x04.
    online_wire::WriteU8(out, static_cast<uint8_t>(playersWanted | (flag ? 0x80 : 0)));
    online_wire::WriteU8(out, value5);
    SendToServer(out);
}

void conline::LeaveBattleQueue() {
    if (peer) SendToServer(StartMessage(online_message::LeaveQueue));
}

void conline::RequestRoomCounts() {
    if (Connected()) SendToServer(StartMessage(online_message::RoomCounts));
}

// Builds a copy of the current match, so the result stays usable after the match is gone. With no
// match it is empty, which GetPVPMatchInfo turns into nil.
std::optional<OnlineMatchInfo> conline::MatchInfo() {
    if (!match) return std::nullopt;
    OnlineMatchInfo info;
    info.matchType = match->match_type;
    info.mapIndex = match->map_index;
    // Players are listed in slot order, one for each slot. The values are matched to the player's
    // members by position, so both must keep the same order.
    for (const conline_player_slot& slot : match->slots)
        info.players.push_back({slot.name, slot.user_id, slot.level, slot.race});
    return info;
}

void conline::HandleWhisper(stx::memfile::reader& in) {
    const uint32_t time = online_wire::ReadU32(in);
    const uint64_t senderId = online_wire::ReadU64(in);
    const std::string senderName = online_wire::ReadStr16(in);
    const uint64_t recipientId = online_wire::ReadU64(in);
    const std::string recipientName = online_wire::ReadStr16(in);
    // Measured once the fixed fields and both names are read, so what is left is the text alone. A
    // longer one drops the whole whisper, with no event.
    if (online_wire::BytesLeft(in) > MaxChatBytes) return;
    const std::string text = online_wire::ReadRest(in);
    // Both names go through ShownChatText like the text itself, as they also come from the
    // message.
    if (ui_)
        ui_->OnReceivedWhisper(time, senderId, ShownChatText(senderName), recipientId,
                               ShownChatText(recipientName), ShownChatText(text));
}

void conline::HandleClientList(stx::memfile::reader& in) {
    const uint8_t channel = online_wire::ReadU8(in);
    const uint32_t count = online_wire::ReadU32(in);
    // Both tests come before any entry is read, and a failure raises no event. The count limit is
    // exclusive: 19999 passes, 20000 does not.
    if (channel >= ChatChannels || count >= MaxClientListCount) return;
    // Each entry takes at least its ID and its name's count.
    online_wire::CheckCount(in, count, 10);
    // Ordered by name; users of one name keep their arrival order.
    std::multimap<std::string, uint64_t> byName;
    for (uint32_t i = 0; i < count; ++i) {
        // Read on its own line because the ID comes before the name in the message, and the order
        // of two reads inside one call would be unspecified.
        const uint64_t id = online_wire::ReadU64(in);
        byName.emplace(online_wire::ReadStr16(in), id);
    }
    std::vector<std::pair<uint64_t, std::string>> clients;
    for (const auto& [name, id] : byName)
        clients.emplace_back(id, name);
    // The channel goes along with the list so that the interface can tell which one it belongs to.
    if (ui_) ui_->OnReceivedClientList(channel, clients);
}

void conline::HandlePlayerJoinRoom(stx::memfile::reader& in) {
    // There is no count: entries follow one another to the end of the message, and each is raised
    // as soon as it is read. If a later entry is cut short, the earlier ones have already been
    // raised.
    while (online_wire::BytesLeft(in) > 0) {
        const std::string name = online_wire::ReadStrV(in);
        const auto first = static_cast<int32_t>(online_wire::ReadU32(in));
        // Taken as signed, so a byte of 255 reaches the interface as -1.
        const auto second = static_cast<int8_t>(online_wire::ReadU8(in));
        if (ui_) ui_->OnPlayerJoinRoom(name, first, second);
    }
}

void conline::HandlePlayerLeaveRoom(stx::memfile::reader& in) {
    // The same scheme as for joining, but an entry is the name alone.
    while (online_wire::BytesLeft(in) > 0) {
        const std::string name = online_wire::ReadStrV(in);
        if (ui_) ui_->OnPlayerLeaveRoom(name);
    }
}

void conline::HandleRoomCounts(stx::memfile::reader& in) {
    // The map sorts the rooms by key and keeps one entry for each: keys 9, 4, 9 come out as 4 and
    // then 9, with the numbers of the later 9.
    std::map<uint64_t, LobbyRoomCount> rooms;
    while (online_wire::BytesLeft(in) > 0) {
        LobbyRoomCount room;
        room.key = online_wire::ReadU64(in);
        room.roomCount = online_wire::ReadU16(in);
        room.population = online_wire::ReadU16(in);
        rooms[room.key] = room;
    }
    std::vector<LobbyRoomCount> ordered;
    for (const auto& entry : rooms)
        ordered.push_back(entry.second);
    // Raised once for the whole message, with an empty list if it held no rooms.
    if (ui_) ui_->OnRoomCounts(ordered);
}

// Chat: sending to a server channel or a match slot, the local echo, and the handlers of the server's
// channel lines and of a match player's line.
#include "online/match_chat.h"

#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/online_wire.h"
#include "raknet/raknet_packet.h"

std::string ShownChatText(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return shown;
}

namespace {

// The wall clock's seconds since 1970-01-01, low 32 bits, as chat events carry them.
uint32_t ChatTime(int64_t clock) {
    return static_cast<uint32_t>(static_cast<uint64_t>(clock / 10'000'000));
}

} // namespace

void conline::SendChat(int32_t channel, const std::string& text) {
    if (!peer || text.empty()) return;
    const std::string line = text.substr(0, MaxChatBytes);
    stx::memfile::writer out;
    online_wire::WriteU8(out, online_message::Chat);
    if (channel >= 0) {
        if (!connected) return;
        online_wire::WriteU8(out, static_cast<uint8_t>(channel & 0xFF));
        online_wire::WriteBytes(out, line);
        SendToServer(out);
        return;
    }
    if (!match) return;
    const auto slot = static_cast<uint32_t>(MatchChatSlot(channel));
    if (slot >= match->slots.size()) return;
    if (slot == match->own_number) return EchoLocalChat(slot, line);
    const conline_player_slot& target = match->slots[slot];
    // A player who left has no connection to send to.
    if (target.HasLeft()) return;
    online_wire::WriteBytes(out, line);
    peer->Send(target.connected_guid, out);
}

void conline::EchoLocalChat(uint32_t slot, const std::string& text) {
    if (!match || slot >= match->slots.size() || !ui_) return;
    const conline_player_slot& local = match->slots[slot];
    ui_->OnReceivedChat(ChatTime(settings_.clock()), MatchChatChannel(slot), local.user_id,
                        ShownChatText(local.name), ShownChatText(text));
}

void conline::HandlePeerChat(const RakNet::Packet& packet, stx::memfile::reader& in) {
    // Only a player of the match, over the connection its slot holds, speaks in it.
    const int slot = SenderSlot(packet);
    if (slot < 0) return;
    if (online_wire::BytesLeft(in) > MaxChatBytes) return;
    const std::string text = online_wire::ReadRest(in);
    if (text.empty() || !ui_) return;
    const conline_player_slot& sender = match->slots[static_cast<uint32_t>(slot)];
    ui_->OnReceivedChat(ChatTime(settings_.clock()), MatchChatChannel(static_cast<uint32_t>(slot)),
                        sender.user_id, ShownChatText(sender.name), ShownChatText(text));
}

void conline::HandleChat(stx::memfile::reader& in) {
    const uint32_t time = online_wire::ReadU32(in);
    const uint8_t channel = online_wire::ReadU8(in);
    if (channel >= ChatChannels) return;
    const uint64_t senderId = online_wire::ReadU64(in);
    const std::string senderName = online_wire::ReadStr16(in);
    if (online_wire::BytesLeft(in) > MaxChatBytes) return;
    const std::string text = online_wire::ReadRest(in);
    if (ui_) ui_->OnReceivedChat(time, channel, senderId, ShownChatText(senderName), ShownChatText(text));
}

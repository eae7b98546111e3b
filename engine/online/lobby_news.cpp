// The lobby's smaller services: online values, news, e-mail, referral, announcements and rankings.
// Requests go only while connected; the answers are raised as events.
#include "base/engine_log.h"
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/lobby_messages.h"
#include "online/online_wire.h"

namespace {

// Every value from 2 upwards reads as "already set", so a new result code needs its own case here.
const char* ReferralResult(uint8_t result) {
    switch (result) {
    case 0:
        return "success";
    case 1:
        return "invalid";
    default:
        return "already set";
    }
}

} // namespace

void conline::SetOnlineValue(uint32_t key, int32_t value) {
    if (!Connected()) return;
    // The value is recorded locally before it is sent, without waiting for an answer. While
    // disconnected the method has already returned, so nothing is recorded either.
    online_values[key] = static_cast<uint32_t>(value);
    if (online_user_state.exists()) {
        // The lock covers the shared copy alone and is released at the end of this block, so it is
        // not held while the message is built and sent.
        std::lock_guard<std::mutex> guard(online_user_state->lock);
        online_user_state->onlineValues[key] = static_cast<uint32_t>(value);
    }
    stx::memfile::writer out = online_wire::StartMessage(online_message::OnlineValue);
    online_wire::WriteU32(out, key);
    // A negative value keeps its bits: -1 is stored and sent as 4294967295.
    online_wire::WriteU32(out, static_cast<uint32_t>(value));
    SendToServer(out);
}

void conline::RequestNews(uint32_t first, uint32_t second) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::News);
    online_wire::WriteU32(out, first);
    online_wire::WriteU32(out, second);
    SendToServer(out);
}

void conline::SendEmail(const std::string& address) {
    // The address is stored before the connection test, so it is kept even when no message goes
    // out.
    email = address;
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::Email);
    online_wire::WriteBytes(out, email);
    SendToServer(out);
}

void conline::SetReferrer(uint64_t userId) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::Referral);
    online_wire::WriteU64(out, userId);
    SendToServer(out);
    // Reached only after the request has been handed over, so a call made while disconnected
    // leaves no log line. The ID is logged in decimal, though the lobby's script functions read
    // IDs as hexadecimal.
    engine_log << "send_set_referrer(" << userId << ")" << std::endl;
}

void conline::RequestRankings(uint32_t first, uint32_t second, uint32_t third) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::Rankings);
    online_wire::WriteU32(out, first);
    online_wire::WriteU32(out, second);
    online_wire::WriteU32(out, third);
    SendToServer(out);
    // The log shows the numbers as signed, while the message carries them unsigned: 4294967295
    // appears here as -1.
    engine_log << "request_rankings(" << static_cast<int32_t>(first) << "," << static_cast<int32_t>(second)
               << "," << static_cast<int32_t>(third) << ")" << std::endl;
}

void conline::HandleNews(stx::memfile::reader& in) {
    const uint32_t count = online_wire::ReadU32(in);
    // Each item takes at least its three texts' counts.
    online_wire::CheckCount(in, count, 1 + 2 + 4);
    std::vector<LobbyNewsItem> items;
    for (uint32_t i = 0; i < count; ++i) {
        LobbyNewsItem item;
        // The three texts have counts of different widths, one, two and four bytes, so the order
        // and the kind of each read must stay as they are. Together the counts give the 7-byte
        // minimum checked above.
        item.date = online_wire::ReadStr8(in);
        item.title = online_wire::ReadStr16(in);
        item.body = online_wire::ReadStr32(in);
        items.push_back(std::move(item));
    }
    // The items keep their arrival order and go out in one event, which is also raised when the
    // count is 0.
    if (ui_) ui_->OnNewsResult(items);
}

void conline::HandleReferral(stx::memfile::reader& in) {
    const uint8_t result = online_wire::ReadU8(in);
    if (ui_) ui_->OnReferralResult(ReferralResult(result));
}

void conline::HandleAnnouncement(stx::memfile::reader& in) {
    // The whole message after its id is the text, so there is no count to check.
    const std::string text = online_wire::ReadRest(in);
    if (ui_) ui_->OnAnnouncement(text);
}

void conline::HandleRankings(stx::memfile::reader& in) {
    // These three numbers precede the count and are handed to the event unchanged; they have no
    // effect on how the entries are read.
    const uint32_t first = online_wire::ReadU32(in);
    const uint32_t second = online_wire::ReadU32(in);
    const uint32_t third = online_wire::ReadU32(in);
    const uint32_t count = online_wire::ReadU32(in);
    // Each entry takes at least its value and its name's count.
    online_wire::CheckCount(in, count, 4 + 2);
    std::vector<LobbyRankingEntry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        LobbyRankingEntry entry;
        // The value travels as 32 unsigned bits and is taken as signed, so 4294967295 becomes -1.
        // It has to be read before the name, as it comes first in each entry.
        entry.value = static_cast<int32_t>(online_wire::ReadU32(in));
        entry.name = online_wire::ReadStr16(in);
        entries.push_back(std::move(entry));
    }
    if (ui_) ui_->OnRankingResults(first, second, third, entries);
}

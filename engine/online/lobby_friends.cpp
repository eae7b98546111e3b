// The lobby's friends: requests to add and remove friends, and the server's list, status notices and
// single changes raised as events. The client keeps no friend list of its own.
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/lobby_messages.h"
#include "online/online_wire.h"

namespace {

// The status a friend entry reports: the value bit when its presence bit is set, else 2 (none).
int32_t FriendStatus(uint8_t flags, int valueBit, int presentBit) {
    if (!(flags & (1u << presentBit))) return 2;
    return (flags >> valueBit) & 1;
}

bool Bit(uint8_t flags, int bit) {
    return (flags >> bit) & 1;
}

} // namespace

void conline::AddFriend(uint64_t userId, bool flag) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::FriendChange);
    online_wire::WriteU8(out, flag ? 3 : 1);
    online_wire::WriteU64(out, userId);
    SendToServer(out);
}

void conline::DeleteFriend(uint64_t userId) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::FriendChange);
    online_wire::WriteU8(out, 0);
    online_wire::WriteU64(out, userId);
    SendToServer(out);
}

void conline::HandleFriendList(stx::memfile::reader& in) {
    // Each friend is raised as soon as it is read, so no count sizes anything here: a count larger
    // than the message ends in the malformed-packet drop after the complete entries.
    const uint32_t count = online_wire::ReadU32(in);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t flags = online_wire::ReadU8(in);
        const uint64_t id = online_wire::ReadU64(in);
        const std::string name = online_wire::ReadStr16(in);
        if (ui_) ui_->OnAddFriend(id, name, Bit(flags, 0), FriendStatus(flags, 1, 2), true);
    }
}

void conline::HandleFriendStatus(stx::memfile::reader& in) {
    const uint8_t status = online_wire::ReadU8(in);
    if (status > 2) return;
    const uint64_t id = online_wire::ReadU64(in);
    if (ui_) ui_->OnFriendStatusChange(id, status);
}

void conline::HandleFriendChange(stx::memfile::reader& in) {
    const uint8_t flags = online_wire::ReadU8(in);
    const uint64_t id = online_wire::ReadU64(in);
    if (!Bit(flags, 0)) {
        if (ui_) ui_->OnDeleteFriend(id, Bit(flags, 1));
        return;
    }
    const std::string name = online_wire::ReadRest(in);
    if (ui_) ui_->OnAddFriend(id, name, Bit(flags, 1), FriendStatus(flags, 2, 4), Bit(flags, 3));
}

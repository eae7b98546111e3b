// The test game server's friend lists: each user's friends are kept by ID; logins and logouts tell
// the friends, additions and removals are confirmed with the change message.
#include "test_lobby_answers.h"

#include "online/lobby_messages.h"
#include "online/online_wire.h"

namespace online_test {

namespace {

// Status 1 while the friend is logged in, 0 while not.
uint8_t OnlineStatus(bool loggedIn) {
    return loggedIn ? 1 : 0;
}

} // namespace

std::vector<test_lobby_answers::answer> test_lobby_answers::LoggedIn(RakNet::RakNetGUID client, user who) {
    std::vector<answer> answers;
    const bool firstClient = !ClientOf(who.id);
    names_[who.id] = who.name;
    users_[client] = who;
    // The list: flags bit 0 the friend flag, bit 1 the status, bit 2 a status is present.
    const std::map<uint64_t, bool>& list = friends_[who.id];
    stx::memfile::writer out = online_wire::StartMessage(online_message::FriendList);
    online_wire::WriteU32(out, static_cast<uint32_t>(list.size()));
    for (const auto& [friendId, flag] : list) {
        const uint8_t status = OnlineStatus(ClientOf(friendId) != nullptr);
        online_wire::WriteU8(out, static_cast<uint8_t>((flag ? 1 : 0) | status << 1 | 4));
        online_wire::WriteU64(out, friendId);
        WriteStr16(out, NameOf(friendId));
    }
    answers.emplace_back(client, out.bytes());
    if (firstClient) TellFriendsOf(who.id, 1, answers);
    return answers;
}

void test_lobby_answers::TellFriendsOf(uint64_t userId, uint8_t status, std::vector<answer>& answers) const {
    stx::memfile::writer out = online_wire::StartMessage(online_message::FriendStatus);
    online_wire::WriteU8(out, status);
    online_wire::WriteU64(out, userId);
    for (const auto& [client, who] : users_) {
        const auto list = friends_.find(who.id);
        if (list != friends_.end() && list->second.count(userId)) answers.emplace_back(client, out.bytes());
    }
}

bool test_lobby_answers::AnswerFriends(uint8_t id, const user& sender, reader& in,
                                       std::vector<answer>& answers) {
    if (id != online_message::FriendChange) return false;
    const uint8_t code = online_wire::ReadU8(in);
    const uint64_t friendId = online_wire::ReadU64(in);
    const bool add = code & 1;
    const bool flag = code & 2;
    std::map<uint64_t, bool>& list = friends_[sender.id];
    if (!add && !list.erase(friendId)) return true;
    stx::memfile::writer out = online_wire::StartMessage(online_message::FriendChange);
    if (add) {
        list[friendId] = flag;
        // Flags: bit 0 added, bit 1 the friend flag, bit 2 the status, bit 4 a status is present.
        const uint8_t status = OnlineStatus(ClientOf(friendId) != nullptr);
        online_wire::WriteU8(out, static_cast<uint8_t>(1 | (flag ? 2 : 0) | status << 2 | 0x10));
        online_wire::WriteU64(out, friendId);
        online_wire::WriteBytes(out, NameOf(friendId));
    } else {
        online_wire::WriteU8(out, static_cast<uint8_t>(flag ? 2 : 0));
        online_wire::WriteU64(out, friendId);
    }
    answers.emplace_back(from_, out.bytes());
    return true;
}

} // namespace online_test

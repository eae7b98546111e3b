// The test game server's lobby answers.
#include "test_lobby_answers.h"

#include "online/lobby_messages.h"
#include "online/match_chat.h"
#include "online/online_wire.h"

#include <algorithm>

namespace online_test {

// Turns one raw request into a list of pairs of client and message bytes, and serves the chat and
// battle queue requests itself. Answer looks the sender up, sets a reader behind the id byte and
// offers the request to the four handlers in turn until one returns true. Handlers append to the
// shared answers and take the asker's client from from_, since they are passed just the user.
// channels_ and queue_ hold the same client keys as users_, so Left clears a leaver from all
// three. The three text writers differ in their length prefix: 16 bits, 32 bits or a variable
// count.
void WriteStr16(stx::memfile::writer& out, const std::string& text) {
    // The prefix holds at most 65535 while all bytes are written, so the text must not be longer
    // than that or the reader loses its place.
    online_wire::WriteU16(out, static_cast<uint16_t>(text.size()));
    online_wire::WriteBytes(out, text);
}

void WriteStr32(stx::memfile::writer& out, const std::string& text) {
    online_wire::WriteU32(out, static_cast<uint32_t>(text.size()));
    online_wire::WriteBytes(out, text);
}

void WriteStrV(stx::memfile::writer& out, const std::string& text) {
    online_wire::WriteVarCount(out, static_cast<uint32_t>(text.size()));
    online_wire::WriteBytes(out, text);
}

namespace {

using online_wire::StartMessage;

} // namespace

// The ID is copied out first because erasing invalidates the iterator.
std::vector<test_lobby_answers::answer> test_lobby_answers::Left(RakNet::RakNetGUID client) {
    std::vector<answer> answers;
    const auto leaver = users_.find(client);
    if (leaver == users_.end()) return answers;
    const uint64_t id = leaver->second.id;
    users_.erase(leaver);
    for (auto& [channel, members] : channels_)
        members.erase(client);
    std::erase_if(queue_, [&](const queued& entry) { return entry.client == client; });
    // One user can be logged in from several clients. As this client is already erased, ClientOf
    // finds another one if there is any, and friends hear of status 0 when the last one goes.
    if (!ClientOf(id)) TellFriendsOf(id, 0, answers);
    return answers;
}

// The result points at a key inside users_ and holds until that entry is erased. With several
// clients for one user, the first in map order is returned.
const RakNet::RakNetGUID* test_lobby_answers::ClientOf(uint64_t userId) const {
    for (const auto& [client, who] : users_)
        if (who.id == userId) return &client;
    return nullptr;
}

// names_ keeps its entries after a logout, so a friend who is offline still gets a name; an
// unknown ID gives an empty string.
std::string test_lobby_answers::NameOf(uint64_t userId) const {
    const auto known = names_.find(userId);
    return known == names_.end() ? std::string() : known->second;
}

std::vector<test_lobby_answers::answer> test_lobby_answers::Answer(RakNet::RakNetGUID from,
                                                                   const std::vector<uint8_t>& request) {
    std::vector<answer> answers;
    const auto sender = users_.find(from);
    if (request.empty() || sender == users_.end()) return answers;
    from_ = from;
    // A copy: answering may change the users' map.
    const user who = sender->second;
    // The empty request was turned away above, so the size less one cannot wrap.
    stx::memfile::reader in(request.data() + 1, static_cast<uint32_t>(request.size() - 1));
    try {
        const uint8_t id = request[0];
        // The first handler to return true ends the search; an id that all four refuse leaves the
        // answers empty.
        for (const auto serve : {&test_lobby_answers::AnswerConversation, &test_lobby_answers::AnswerFriends,
                                 &test_lobby_answers::AnswerAlliances, &test_lobby_answers::AnswerMarket})
            if ((this->*serve)(id, who, in, answers)) break;
    } catch (const stx::abstract_reader::past_end_exception&) {
        // A short request gets no answer, as from a real server.
        answers.clear();
    }
    return answers;
}

bool test_lobby_answers::AnswerConversation(uint8_t id, const user& sender, reader& in,
                                            std::vector<answer>& answers) {
    const RakNet::RakNetGUID from = from_;
    switch (id) {
    case online_message::ChatChannel: {
        const bool add = online_wire::ReadU8(in) != 0;
        const uint8_t channel = online_wire::ReadU8(in);
        // Members form a set, so joining twice still brings one copy of each chat line.
        if (add)
            channels_[channel].insert(from);
        else
            channels_[channel].erase(from);
        break;
    }
    case online_message::Chat: {
        const uint8_t channel = online_wire::ReadU8(in);
        stx::memfile::writer out = StartMessage(online_message::Chat);
        online_wire::WriteU32(out, 0);
        online_wire::WriteU8(out, channel);
        online_wire::WriteU64(out, sender.id);
        WriteStr16(out, sender.name);
        // The text is passed on as it came, without being parsed.
        online_wire::WriteBytes(out, online_wire::ReadRest(in));
        // The sender gets its own line back if it is a member of the channel.
        for (const RakNet::RakNetGUID& member : channels_[channel])
            answers.emplace_back(member, out.bytes());
        break;
    }
    case online_message::Whisper: {
        const uint64_t to = online_wire::ReadU64(in);
        const auto recipient = std::find_if(users_.begin(), users_.end(),
                                            [&](const auto& entry) { return entry.second.id == to; });
        if (recipient == users_.end()) break;
        stx::memfile::writer out = StartMessage(online_message::Whisper);
        online_wire::WriteU32(out, 0);
        online_wire::WriteU64(out, sender.id);
        WriteStr16(out, sender.name);
        online_wire::WriteU64(out, to);
        WriteStr16(out, recipient->second.name);
        online_wire::WriteBytes(out, online_wire::ReadRest(in));
        answers.emplace_back(recipient->first, out.bytes());
        // The sender gets a copy too, but a whisper to one's own client is answered once.
        if (recipient->first != from) answers.emplace_back(from, out.bytes());
        break;
    }
    case online_message::ClientList: {
        const uint8_t channel = online_wire::ReadU8(in);
        stx::memfile::writer out = StartMessage(online_message::ClientList);
        online_wire::WriteU8(out, channel);
        const std::set<RakNet::RakNetGUID>& members = channels_[channel];
        online_wire::WriteU32(out, static_cast<uint32_t>(members.size()));
        for (const RakNet::RakNetGUID& member : members) {
            // Only logged-in clients can join a channel and Left removes them again, so this
            // lookup finds an entry and does not add an empty user.
            online_wire::WriteU64(out, users_[member].id);
            WriteStr16(out, users_[member].name);
        }
        answers.emplace_back(from, out.bytes());
        break;
    }
    case online_message::JoinQueue: {
        queued entry{from, online_wire::ReadU32(in), 0};
        // These two reads skip five bytes to reach the size byte, of which the low seven bits
        // count: 0x84 gives 4.
        online_wire::ReadU32(in);
        online_wire::ReadU8(in);
        entry.playersWanted = online_wire::ReadU8(in) & 0x7F;
        // Joining again replaces the old entry and moves the client to the back, which keeps one
        // entry per client.
        std::erase_if(queue_, [&](const queued& other) { return other.client == from; });
        queue_.push_back(entry);
        // The newcomer hears of everyone queued; the others hear of the newcomer.
        stx::memfile::writer everyone = StartMessage(online_message::JoinQueue);
        for (const queued& other : queue_) {
            WriteStrV(everyone, users_[other.client].name);
            online_wire::WriteU32(everyone, other.matchType);
            online_wire::WriteU8(everyone, other.playersWanted);
        }
        stx::memfile::writer newcomer = StartMessage(online_message::JoinQueue);
        WriteStrV(newcomer, sender.name);
        online_wire::WriteU32(newcomer, entry.matchType);
        online_wire::WriteU8(newcomer, entry.playersWanted);
        for (const queued& other : queue_)
            answers.emplace_back(other.client, other.client == from ? everyone.bytes() : newcomer.bytes());
        break;
    }
    case online_message::LeaveQueue: {
        stx::memfile::writer out = StartMessage(online_message::LeaveQueue);
        WriteStrV(out, sender.name);
        // The notices go out before the erase so that a queued leaver is among the receivers. A
        // client that was not queued is missed by this loop and gets its answer below, so the
        // asker has exactly one either way.
        for (const queued& other : queue_)
            answers.emplace_back(other.client, out.bytes());
        if (std::erase_if(queue_, [&](const queued& other) { return other.client == from; }) == 0)
            answers.emplace_back(from, out.bytes());
        break;
    }
    case online_message::RoomCounts: {
        // One room per match type and size, its population the players queued for it.
        std::map<uint64_t, uint16_t> rooms;
        // The low 32 bits hold the match type and the bits above them the size: type 3 for 4
        // players gives 0x400000003.
        for (const queued& entry : queue_)
            ++rooms[entry.matchType | (static_cast<uint64_t>(entry.playersWanted) << 32)];
        stx::memfile::writer out = StartMessage(online_message::RoomCounts);
        // No count precedes the rooms; each takes 12 bytes up to the end of the message.
        for (const auto& [key, population] : rooms) {
            online_wire::WriteU64(out, key);
            online_wire::WriteU16(out, 1);
            online_wire::WriteU16(out, population);
        }
        answers.emplace_back(from, out.bytes());
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace online_test

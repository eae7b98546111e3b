// The test game server's side of the lobby services: it keeps channel members, the battle queue,
// friend lists, alliances, online values, referrers and trade offers, and answers each request as a
// server would (test_lobby_answers.cpp: conversation and queue; test_lobby_friends.cpp: friends;
// test_lobby_alliances.cpp: alliances; test_lobby_market.cpp: news, rankings, referral, online values
// and trades).
#pragma once

#include "raknet/raknet_types.h"
#include "stx/memfile.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace online_test {

class test_lobby_answers {
public:
    struct user {
        uint64_t id = 0;
        std::string name;
    };
    using answer = std::pair<RakNet::RakNetGUID, std::vector<uint8_t>>;

    // The friend list for the newcomer, and a status notice to each user who counts it a friend.
    std::vector<answer> LoggedIn(RakNet::RakNetGUID client, user who);
    // A status notice to each user who counts the leaver a friend.
    std::vector<answer> Left(RakNet::RakNetGUID client);
    // The answers to one request from a logged-in client; none for anything else.
    std::vector<answer> Answer(RakNet::RakNetGUID from, const std::vector<uint8_t>& request);

    // The news items, in the order GetNews counts them.
    std::vector<std::array<std::string, 3>> news = {
        {"2026-12-01", "Welcome", "The lobby is open."},
        {"2026-12-08", "Alliances", "Found one with CreateAlliance."},
        {"2026-12-15", "Market", "Post an offer with SetTrade."},
    };

private:
    struct queued {
        RakNet::RakNetGUID client;
        uint32_t matchType = 0;
        uint8_t playersWanted = 0;
    };
    struct alliance {
        std::string name;
        std::string tag;
        std::string motto;
        uint64_t officers[3] = {}; // leader, treasurer, recruiter
        uint32_t colour = 0;
        uint32_t symbol = 0;
        uint32_t bank = 0;
        uint32_t memberCap = 20;
        std::set<uint64_t> members;
    };
    struct offer {
        uint32_t numbers[4] = {}; // offer type and quantity, cost type and quantity
        uint64_t buyer = 0;
    };
    using reader = stx::memfile::reader;
    // Each returns false for a request id it does not serve.
    bool AnswerConversation(uint8_t id, const user& sender, reader& in, std::vector<answer>& answers);
    bool AnswerFriends(uint8_t id, const user& sender, reader& in, std::vector<answer>& answers);
    bool AnswerAlliances(uint8_t id, const user& sender, reader& in, std::vector<answer>& answers);
    bool AnswerMarket(uint8_t id, const user& sender, reader& in, std::vector<answer>& answers);
    // The client of a logged-in user, if any.
    const RakNet::RakNetGUID* ClientOf(uint64_t userId) const;
    std::string NameOf(uint64_t userId) const;
    // Status notices about the user to each logged-in user who counts it a friend.
    void TellFriendsOf(uint64_t userId, uint8_t status, std::vector<answer>& answers) const;
    std::vector<uint8_t> AllianceRecord(const alliance& which) const;
    alliance* AllianceOf(uint64_t userId);

    RakNet::RakNetGUID from_;
    std::map<RakNet::RakNetGUID, user> users_;
    // Every user ever logged in, by ID, with the name last used.
    std::map<uint64_t, std::string> names_;
    std::map<uint8_t, std::set<RakNet::RakNetGUID>> channels_;
    std::vector<queued> queue_;
    // Each user's friends with the friend flag given.
    std::map<uint64_t, std::map<uint64_t, bool>> friends_;
    std::map<std::string, alliance> alliances_;
    std::map<uint64_t, std::map<uint32_t, int32_t>> onlineValues_;
    std::map<uint64_t, std::string> emails_;
    std::map<uint64_t, uint64_t> referrers_;
    std::map<uint64_t, offer> offers_;
};

// Writers of the text forms the client reads.
void WriteStr16(stx::memfile::writer& out, const std::string& text);
void WriteStr32(stx::memfile::writer& out, const std::string& text);
void WriteStrV(stx::memfile::writer& out, const std::string& text);

} // namespace online_test

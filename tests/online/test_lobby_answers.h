// The test game server's side of the lobby's conversation and queue services: it keeps channel
// members and the battle queue and answers each request as a server would.
#pragma once

#include "raknet/raknet_types.h"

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

    void LoggedIn(RakNet::RakNetGUID client, user who) { users_[client] = std::move(who); }
    void Left(RakNet::RakNetGUID client);
    // The answers to one request from a logged-in client; none for anything else.
    std::vector<answer> Answer(RakNet::RakNetGUID from, const std::vector<uint8_t>& request);

private:
    struct queued {
        RakNet::RakNetGUID client;
        uint32_t matchType = 0;
        uint8_t playersWanted = 0;
    };
    std::map<RakNet::RakNetGUID, user> users_;
    std::map<uint8_t, std::set<RakNet::RakNetGUID>> channels_;
    std::vector<queued> queue_;
};

} // namespace online_test

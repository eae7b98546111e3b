// The online client's user fields that the user script functions read, and the client operations
// they hand requests to. The fields say who is connected; with no requests provided every request is
// dropped.
//
// The interface's script state calls in from the main thread and the main script state from the
// step worker as well, so the fields are read and written under the state's lock. Requests are
// made without the lock held.
#pragma once

#include "base/engine_service.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class cplayer_db;

struct OnlineUserState {
    std::mutex lock;
    bool hasPeer = false;   // the client's peer exists
    bool connected = false; // the server accepted the login
    uint64_t userId = 0;
    std::string userName;
    std::map<uint32_t, uint32_t> onlineValues;
    std::string email;
    uint32_t referralCount = 0;
    std::string serverHost;
    // The current user database; users take their own reference for the length of a call.
    std::shared_ptr<cplayer_db> playerDb;
    // Set by the logout script function (any thread), taken by the next frame.
    std::atomic<bool> logoutRequested{false};
};

// The current online match as the lobby function GetPVPMatchInfo reports it.
struct OnlineMatchInfo {
    struct player {
        std::string name;
        uint64_t userId = 0;
        uint32_t level = 0;
        int32_t race = 0;
    };
    uint32_t matchType = 0;
    uint32_t mapIndex = 0;
    std::vector<player> players;
};

// What the user script functions ask of the online client.
class OnlineUserRequests {
public:
    virtual ~OnlineUserRequests() = default;
    // True when a connection attempt was started.
    virtual bool Login(const std::string& /*name*/) { return false; }
    virtual void SetOnlineValue(uint32_t /*key*/, int32_t /*value*/) {}
    virtual void SendEmail(const std::string& /*email*/) {}
    virtual void SetReferrer(uint64_t /*userId*/) {}
    virtual void AddFriend(uint64_t /*userId*/, bool /*flag*/) {}
    virtual void DeleteFriend(uint64_t /*userId*/) {}
    virtual void RequestNews(uint32_t /*first*/, uint32_t /*second*/) {}
    // Message 171, the room counts request, with no fields.
    virtual void RequestRoomCounts() {}
    // The lobby's conversation and queue requests; each is dropped when its condition is not met.
    virtual void SetChatChannel(int32_t /*channel*/, bool /*add*/) {}
    virtual void SendChat(int32_t /*channel*/, const std::string& /*text*/) {}
    virtual void SendWhisper(uint64_t /*userId*/, const std::string& /*text*/) {}
    virtual void RequestClientList(int32_t /*channel*/) {}
    virtual void JoinBattleQueue(uint32_t /*value1*/, uint32_t /*value2*/, uint8_t /*value3*/,
                                 int32_t /*playersWanted*/, uint8_t /*value5*/, bool /*flag*/) {}
    virtual void LeaveBattleQueue() {}
    // Empty when there is no current match.
    virtual std::optional<OnlineMatchInfo> MatchInfo() { return std::nullopt; }
    // Alliances: each needs the login; names, tags and mottos beyond their limits are not sent.
    virtual void CreateAlliance(const std::string& /*name*/, const std::string& /*tag*/,
                                const std::string& /*motto*/, uint32_t /*colour*/, uint32_t /*symbol*/) {}
    virtual void DeleteAlliance() {}
    virtual void JoinAlliance(const std::string& /*name*/) {}
    virtual void LeaveAlliance() {}
    virtual void RemoveFromAlliance(uint64_t /*userId*/) {}
    virtual void RequestAllianceData(const std::string& /*name*/) {}
    virtual void RequestAllAllianceData() {}
    virtual void RequestAllianceMembers(const std::string& /*name*/) {}
    virtual void RequestAllianceMembership(uint64_t /*userId*/) {}
    // Role 0 leader, 1 treasurer, 2 recruiter.
    virtual void SetAllianceOfficer(uint8_t /*role*/, uint64_t /*userId*/) {}
    virtual void SetAllianceMotto(const std::string& /*motto*/) {}
    // Code 1 colour, 2 symbol, 3 member cap.
    virtual void SetAllianceValue(uint8_t /*code*/, uint32_t /*value*/) {}
    // Positive deposits, negative withdraws.
    virtual void AllianceBankTransfer(int32_t /*amount*/) {}
    virtual void RequestRankings(uint32_t /*first*/, uint32_t /*second*/, uint32_t /*third*/) {}
    // Trades: sent whenever the client holds its peer.
    virtual void SetTrade(uint32_t /*offerType*/, uint32_t /*offerQuantity*/, uint32_t /*costType*/,
                          uint32_t /*costQuantity*/) {}
    virtual void BuyTrade(uint64_t /*sellerId*/) {}
    virtual void RequestOwnTrade() {}
    virtual void RequestAllTrades() {}

    // Carries out one request on the object that serves it: by default at once on this one. A
    // carrier may hold the call for later (the online client serves the main thread alone), so the
    // call must own what it uses, but for requests made on the main thread, which run at once.
    virtual void Carry(std::function<void(OnlineUserRequests&)> call) { call(*this); }
};

// Built with the engine globals.
extern EngineGlobal<OnlineUserState> online_user_state;

// The online client's requests; empty (every request dropped) until the client provides them.
extern EngineService<OnlineUserRequests> online_user_requests;

// Hands a request to whatever carries the requests out; dropped when nothing does.
template <class Call> void RequestOnline(Call&& call) {
    if (OnlineUserRequests* requests = online_user_requests.get()) requests->Carry(std::forward<Call>(call));
}

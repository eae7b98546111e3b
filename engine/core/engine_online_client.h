// The engine's one online client: made on first use, once set-up has named the user folder, and
// reached by the frame (the pump, logout, shut-down) and by the login script function.
#pragma once

#include "core/frame_services.h"
#include "online/online_user_state.h"

#include <memory>
#include <string>

class conline;

class EngineOnlineClient : public FrameOnline {
public:
    EngineOnlineClient();
    ~EngineOnlineClient() override;

    void Logout() override;
    void UpdateNetwork() override;
    void ShutdownOnline() override;
    int MatchState() override;
    void SetMatchState(int state) override;
    void ClearOutOfSync() override;
    void EndMultiplayerGame() override;
    bool AdjustInputDelay(uint32_t stepCount) override;
    bool CheckSync() override;
    void TakeInputForTurn(int peerSlot, FrameScenario& scenario) override;
    void SubmitLocalInput(FrameScenario& scenario, std::vector<GInputEvent>& commands) override;
    bool MakeOutOfSyncDumpSetting() override;
    void RunSteamCallbacks() override;

    conline& Client();

private:
    std::unique_ptr<conline> client_;
    // The step the last delay check was for: the sync check compares that step's checksums.
    uint32_t checkedStep_ = 0;
};

// The user script functions' requests, handed to the engine's client.
class EngineOnlineRequests : public OnlineUserRequests {
public:
    bool Login(const std::string& name) override;
    void RequestRoomCounts() override;
    void SetChatChannel(int32_t channel, bool add) override;
    void SendChat(int32_t channel, const std::string& text) override;
    void SendWhisper(uint64_t userId, const std::string& text) override;
    void RequestClientList(int32_t channel) override;
    void JoinBattleQueue(uint32_t value1, uint32_t value2, uint8_t value3, int32_t playersWanted,
                         uint8_t value5, bool flag) override;
    void LeaveBattleQueue() override;
    std::optional<OnlineMatchInfo> MatchInfo() override;
};

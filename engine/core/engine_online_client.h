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

// The user and lobby script functions' requests, carried out by the engine's client.
class EngineOnlineRequests : public OnlineUserRequests {
public:
    OnlineUserRequests* Carrier() override;
};

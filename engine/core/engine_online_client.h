// The engine's one online client: made on first use, once set-up has named the user folder, and
// reached by the frame (the pump, logout, shut-down) and by the login script function.
#pragma once

#include "core/frame_services.h"
#include "online/online_user_state.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    // Carries out a user or lobby request on the client: at once on the thread that pumps the
    // client (the main thread) or before the first pump; from any other thread (the main script
    // state's calls during a step) at the start of the next pump, so that no other thread touches
    // the client's fields.
    void Carry(std::function<void(OnlineUserRequests&)> call);

private:
    std::unique_ptr<conline> client_;
    std::atomic<std::thread::id> pumpThread_{};
    std::mutex deferredLock_;
    std::vector<std::function<void(OnlineUserRequests&)>> deferred_;
    // The step the last delay check was for: the sync check compares that step's checksums.
    uint32_t checkedStep_ = 0;
};

// The user and lobby script functions' requests, carried out by the engine's client.
class EngineOnlineRequests : public OnlineUserRequests {
public:
    void Carry(std::function<void(OnlineUserRequests&)> call) override;
};

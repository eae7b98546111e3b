// The engine's one online client.
#include "core/engine_online_client.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/router_port_mapping.h"
#include "scenario/g_player.h"
#include "scenario/g_scenario.h"
#include "steam/steam_api.h"

namespace {

// Null when the core state is gone, no interface is up, or the one there is not a GInterface.
GInterface* CurrentInterface() {
    return engine_core.exists() ? dynamic_cast<GInterface*>(engine_core->gameInterface.get()) : nullptr;
}

// The setting OnlineLocalPort; a number no port can have gives the default port, with a log line.
uint16_t LocalPortSetting() {
    if (!engine_settings.exists()) return static_cast<uint16_t>(DefaultOnlineLocalPort);
    const uint32_t port = engine_settings->onlineLocalPort;
    // 0 passes this test and is kept as the request for a system-chosen port; 70000 fails it and
    // gives the default.
    if (port <= 0xFFFF) return static_cast<uint16_t>(port);
    engine_log << "OnlineLocalPort " << port << " is no port; using " << DefaultOnlineLocalPort << std::endl;
    return static_cast<uint16_t>(DefaultOnlineLocalPort);
}

} // namespace

EngineOnlineClient::EngineOnlineClient() = default;
EngineOnlineClient::~EngineOnlineClient() = default;

// The settings are read once, when the client is made, so a later change of onlineLocalPort does
// not reach a client that exists. Code that must not create a client tests client_ instead of
// calling this.
conline& EngineOnlineClient::Client() {
    if (!client_) {
        conline_settings settings;
        const uint16_t port = LocalPortSetting();
        settings.peer.local_port = port;
        // The router forwards the port the peer binds; a port the system chooses has no mapping.
        settings.open_router_port = [port] {
            // The port is captured by value because the client may call this long after Client()
            // has returned.
            if (port == 0) return false;
            network::router_port_settings router = network::RouterPortSettings();
            router.port = port;
            network::SetRouterPortSettings(router);
            return network::OpenRouterPort();
        };
        client_ = std::make_unique<conline>(settings);
    }
    // Renewed on every call, since the client can outlive the interface it was last given.
    client_->SetInterface(CurrentInterface());
    return *client_;
}

void EngineOnlineClient::Logout() {
    Client().Logout();
}

void EngineOnlineClient::UpdateNetwork() {
    // Recorded before the queue is emptied, so that a deferred call which itself uses Carry runs
    // at once on this thread.
    pumpThread_ = std::this_thread::get_id();
    std::vector<std::function<void(OnlineUserRequests&)>> deferred;
    {
        // The lock covers only the swap. Other threads can queue while the calls below run, and
        // what they add waits for the next pump.
        std::lock_guard<std::mutex> guard(deferredLock_);
        deferred.swap(deferred_);
    }
    for (const auto& call : deferred)
        call(Client());
    // Goes through Client() to renew the interface before the update. With no client and nothing
    // deferred, the pump creates none.
    if (client_) Client().Update();
}

// On another thread this returns before the request has run, so whatever the call captures must
// stay valid until the next pump. Deferred calls keep the order in which they were queued.
void EngineOnlineClient::Carry(std::function<void(OnlineUserRequests&)> call) {
    const std::thread::id pump = pumpThread_;
    if (pump == std::thread::id() || pump == std::this_thread::get_id()) {
        call(Client());
        return;
    }
    std::lock_guard<std::mutex> guard(deferredLock_);
    deferred_.push_back(std::move(call));
}

// Shutting down never creates a client; without one only the log line is written.
void EngineOnlineClient::ShutdownOnline() {
    if (client_)
        client_->Shutdown();
    else
        engine_log << "Online ShutDown" << std::endl;
}

// -1 stands for no client or no match.
int EngineOnlineClient::MatchState() {
    return client_ && client_->match ? static_cast<int>(client_->match->state) : -1;
}

void EngineOnlineClient::SetMatchState(int state) {
    if (client_ && client_->match) client_->match->state = static_cast<uint32_t>(state);
}

void EngineOnlineClient::ClearOutOfSync() {
    if (client_ && client_->match) client_->match->out_of_sync = false;
}

void EngineOnlineClient::EndMultiplayerGame() {
    if (client_) client_->EndMultiplayerGame();
}

// Must come before CheckSync for the same step, because it records the step that CheckSync
// compares. The step is recorded even when there is no client.
bool EngineOnlineClient::AdjustInputDelay(uint32_t stepCount) {
    checkedStep_ = stepCount;
    return client_ && client_->AdjustInputDelay(stepCount);
}

bool EngineOnlineClient::CheckSync() {
    return client_ && client_->CheckSync(checkedStep_);
}

// Peer slots count from 0 and players from 1, so slot 0 feeds player 1. A negative slot, a missing
// player or a scenario that is not a GScenario takes no input.
void EngineOnlineClient::TakeInputForTurn(int peerSlot, FrameScenario& scenario) {
    auto* game = dynamic_cast<GScenario*>(&scenario);
    GPlayer* player = game && peerSlot >= 0 ? game->Player(static_cast<uint32_t>(peerSlot) + 1) : nullptr;
    if (client_ && player)
        client_->TakeInputForTurn(scenario.StepCount(), static_cast<uint32_t>(peerSlot), player->inputQueue);
}

// The step's checksum travels with the commands. Without a client or a GScenario the commands are
// left untouched.
void EngineOnlineClient::SubmitLocalInput(FrameScenario& scenario, std::vector<GInputEvent>& commands) {
    auto* game = dynamic_cast<GScenario*>(&scenario);
    if (!client_ || !game) return;
    client_->SubmitLocalInput(scenario.StepCount(), game->Step().Checksum(), commands);
}

bool EngineOnlineClient::MakeOutOfSyncDumpSetting() {
    return engine_settings.exists() && engine_settings->makeOutOfSyncDump;
}

void EngineOnlineClient::RunSteamCallbacks() {
    SteamAPI_RunCallbacks();
}

void EngineOnlineRequests::Carry(std::function<void(OnlineUserRequests&)> call) {
    // Dropped while the frame has no online service.
    if (auto* online = dynamic_cast<EngineOnlineClient*>(frame_online.get())) online->Carry(std::move(call));
}

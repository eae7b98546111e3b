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

    conline& Client();

private:
    std::unique_ptr<conline> client_;
};

// The user script functions' requests, handed to the engine's client.
class EngineOnlineRequests : public OnlineUserRequests {
public:
    bool Login(const std::string& name) override;
};

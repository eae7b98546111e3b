// The engine's one online client.
#include "core/engine_online_client.h"

#include "base/engine_log.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "interface/g_interface.h"
#include "online/conline.h"

namespace {

GInterface* CurrentInterface() {
    return engine_core.exists() ? dynamic_cast<GInterface*>(engine_core->gameInterface.get()) : nullptr;
}

} // namespace

EngineOnlineClient::EngineOnlineClient() = default;
EngineOnlineClient::~EngineOnlineClient() = default;

conline& EngineOnlineClient::Client() {
    // No Steam user is available here, so the login carries the user ID 0.
    if (!client_) client_ = std::make_unique<conline>(conline_settings{});
    client_->SetInterface(CurrentInterface());
    return *client_;
}

void EngineOnlineClient::Logout() {
    Client().Logout();
}

void EngineOnlineClient::UpdateNetwork() {
    if (client_) Client().Update();
}

void EngineOnlineClient::ShutdownOnline() {
    if (client_)
        client_->Shutdown();
    else
        engine_log << "Online ShutDown" << std::endl;
}

bool EngineOnlineRequests::Login(const std::string& name) {
    auto* online = dynamic_cast<EngineOnlineClient*>(frame_online.get());
    return online && online->Client().Login(name);
}

// The NAT type detection client and server plugins: the server tells the client the address it
// sees and probes it from another port; the client reports ID_NAT_TYPE_DETECTION_RESULT.
#pragma once

#include "raknet/plugin_interface.h"
#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <chrono>

namespace RakNet {

// The result's sender is the server. With one address of its own the server cannot tell an
// address-restricted from a port-restricted NAT, nor find a symmetric one: the stand-in reports
// NAT_TYPE_NONE (no translation), NAT_TYPE_FULL_CONE (translated, the probe came through),
// NAT_TYPE_PORT_RESTRICTED (translated, the probe was stopped) or NAT_TYPE_UNKNOWN (no answer).
class RAKNET_API NatTypeDetectionClient : public PluginInterface2 {
public:
    // The server must be connected; otherwise the result is NAT_TYPE_UNKNOWN at once. A second
    // call while one runs is ignored.
    void DetectNATType(SystemAddress serverAddress);
    // How long to wait for the server's answer, and then for its probe.
    void SetWaits(TimeMS answerMS, TimeMS probeMS);

    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    using Clock = std::chrono::steady_clock;

    void Finish(unsigned char type);

    SystemAddress server_ = UNASSIGNED_SYSTEM_ADDRESS;
    RakNetGUID serverGuid_;
    bool running_ = false;
    bool answered_ = false;
    bool translated_ = false;
    bool probed_ = false;
    Clock::time_point deadline_;
    std::chrono::milliseconds answerWait_{5000};
    std::chrono::milliseconds probeWait_{1000};
};

class RAKNET_API NatTypeDetectionServer : public PluginInterface2 {
public:
    NatTypeDetectionServer();
    ~NatTypeDetectionServer() override;
    NatTypeDetectionServer(const NatTypeDetectionServer&) = delete;
    NatTypeDetectionServer& operator=(const NatTypeDetectionServer&) = delete;

    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    int probeSocket_ = -1; // its own port, so the probe comes from where the client never sent
};

} // namespace RakNet

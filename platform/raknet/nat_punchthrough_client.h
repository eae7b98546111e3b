// The NAT punch-through client plugin: asks a facilitator for a path to another system and reports
// the outcome as notices 62 to 67 whose sender is that system; byte 1 is 1 for the side that asked.
#pragma once

#include "raknet/plugin_interface.h"
#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace RakNet {

struct PunchthroughConfiguration {
    TimeMS timeBetweenPunchAttempts = 100;
    unsigned punchAttempts = 20; // also bounds the wait for the facilitator's answer
};

class RAKNET_API NatPunchthroughClient : public PluginInterface2 {
public:
    // False when the facilitator is not connected. A second request for the same system while
    // the first runs gives ID_NAT_ALREADY_IN_PROGRESS.
    bool OpenNAT(RakNetGUID destination, const SystemAddress& facilitator);
    PunchthroughConfiguration* GetPunchthroughConfiguration() { return &configuration_; }

    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Attempt {
        SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS;
        bool initiator = true;
        bool awaitingFacilitator = true;
        unsigned pingsLeft = 0;
        Clock::time_point nextStep;
    };

    void HandlePunchDatagram(const Packet& packet);
    void Finish(uint64_t partner, uint8_t noticeId, SystemAddress address); // by value: erases its source
    void PushNotice(uint8_t noticeId, bool initiator, const SystemAddress& address, RakNetGUID guid);

    PunchthroughConfiguration configuration_;
    std::map<uint64_t, Attempt> attempts_;
    // Pings that came before the facilitator's word to start; bounded so strangers cannot grow it.
    std::map<uint64_t, SystemAddress> heardFrom_;
};

// The facilitator's side: pairs a requester with a connected target, or refuses. When it loses
// one side while the two still punch, it tells the other with ID_NAT_CONNECTION_TO_TARGET_LOST.
class RAKNET_API NatPunchthroughServer : public PluginInterface2 {
public:
    // How long after the start the two sides count as punching; the clients' default attempts.
    void SetPunchWindow(TimeMS milliseconds) { punchWindow_ = std::chrono::milliseconds(milliseconds); }

    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Pairing {
        RakNetGUID requester;
        RakNetGUID target;
        Clock::time_point until;
    };

    void HandleRequest(const Packet& packet);
    void HandleLost(const RakNetGUID& lost);

    std::chrono::milliseconds punchWindow_{PunchthroughConfiguration{}.punchAttempts *
                                           PunchthroughConfiguration{}.timeBetweenPunchAttempts};
    std::vector<Pairing> pairings_;
};

} // namespace RakNet

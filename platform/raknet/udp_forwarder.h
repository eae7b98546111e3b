// Relays of UDP datagrams between two endpoints, each on its own socket, served by one thread.
#pragma once

#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace RakNet {

class RAKNET_API UDPForwarder {
public:
    UDPForwarder() = default;
    ~UDPForwarder();
    UDPForwarder(const UDPForwarder&) = delete;
    UDPForwarder& operator=(const UDPForwarder&) = delete;

    void SetMaxForwardEntries(unsigned count);
    // Opens a relay on a fresh port: what the source sends there goes to the target and back.
    // Returns the port, or 0 when the relay limit is reached or no socket could be opened.
    uint16_t StartForwarding(const SystemAddress& source, const SystemAddress& target,
                             TimeMS timeoutOnNoDataMS);
    // Relays that ended since the last call (no data for their time-out), as source and target.
    std::vector<std::pair<SystemAddress, SystemAddress>> TakeEnded();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int socket = -1;
        SystemAddress source;
        SystemAddress target;
        std::chrono::milliseconds timeout{0};
        Clock::time_point lastData;
    };

    void Run();
    void Relay(int socket);
    void ExpireIdle();

    // Guards entries_, ended_ and maxEntries_; the thread owns the sockets' reads.
    std::mutex lock_;
    std::vector<Entry> entries_;
    std::vector<std::pair<SystemAddress, SystemAddress>> ended_;
    unsigned maxEntries_ = 64;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

} // namespace RakNet

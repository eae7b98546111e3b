// Forwarding the game's UDP port on the router by UPnP: a finite lease renewed while the game runs,
// removed at shut-down, and a setting that turns mapping off.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace network {

class router_gateway;

struct router_port_settings {
    bool enabled = true;
    uint16_t port = 30844;
    int discover_wait_ms = 2000;
    // A router forgets a lease that is not renewed, so a crashed game leaves no mapping behind.
    uint32_t lease_seconds = 3600;
    // 0: renew at half the lease.
    std::chrono::milliseconds renew_interval{0};
};

// One mapping: added by Open, renewed by its own thread, deleted when destroyed.
class router_port_mapping {
public:
    router_port_mapping(std::unique_ptr<router_gateway> gateway, const router_port_settings& settings);
    ~router_port_mapping();
    router_port_mapping(const router_port_mapping&) = delete;
    router_port_mapping& operator=(const router_port_mapping&) = delete;

    // Discovery, the mapping and its check; true when the router confirms the mapping.
    bool Open();

private:
    void RenewUntilClosed();

    std::unique_ptr<router_gateway> gateway_;
    router_port_settings settings_;
    bool open_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    bool closing_ = false;
    std::thread renewer_;
};

// The settings OpenRouterPort uses from now on.
void SetRouterPortSettings(const router_port_settings& settings);
router_port_settings RouterPortSettings();
// Where OpenRouterPort gets its gateway; nullptr restores miniupnpc (tests hand in a fake).
using router_gateway_factory = std::unique_ptr<router_gateway> (*)();
void SetRouterGatewayFactory(router_gateway_factory factory);

// Maps the game's port (false when mapping is off or no router confirms it) and keeps the mapping
// until CloseRouterPort, which the peer's destructor calls.
bool OpenRouterPort();
void CloseRouterPort();

} // namespace network

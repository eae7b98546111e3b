// The router mapping's lease, renewal thread and removal, and the one mapping of the process.
#include "online/router_port_mapping.h"

#include "base/engine_threads.h"

#include "online/router_gateway.h"

#include <string>

namespace network {

namespace {

// The one mapping of the process and what makes it; small enough to live beside its functions.
struct mapping_state {
    std::mutex lock;
    router_port_settings settings;
    router_gateway_factory factory = nullptr;
    std::unique_ptr<router_port_mapping> mapping;
};

mapping_state& State() {
    static mapping_state state;
    return state;
}

} // namespace

router_port_mapping::router_port_mapping(std::unique_ptr<router_gateway> gateway,
                                         const router_port_settings& settings)
    : gateway_(std::move(gateway)), settings_(settings) {}

router_port_mapping::~router_port_mapping() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
    }
    wake_.notify_all();
    if (renewer_.joinable()) renewer_.join();
    if (open_) gateway_->DeletePortMapping(std::to_string(settings_.port));
}

bool router_port_mapping::Open() {
    if (open_ || !gateway_->Discover(settings_.discover_wait_ms)) return open_;
    const std::string port = std::to_string(settings_.port);
    if (!gateway_->AddPortMapping(port, std::to_string(settings_.lease_seconds))) return false;
    open_ = true; // added, so removed at the end even when the check below fails
    if (!gateway_->HasPortMapping(port)) return false;
    renewer_ = std::thread([this] {
        TakeProcessAffinity();
        RenewUntilClosed();
    });
    return true;
}

void router_port_mapping::RenewUntilClosed() {
    const auto interval = settings_.renew_interval.count() > 0
                              ? settings_.renew_interval
                              : std::chrono::milliseconds(uint64_t{settings_.lease_seconds} * 500);
    const std::string port = std::to_string(settings_.port);
    const std::string lease = std::to_string(settings_.lease_seconds);
    std::unique_lock<std::mutex> guard(lock_);
    while (!wake_.wait_for(guard, interval, [this] { return closing_; })) {
        guard.unlock();
        gateway_->AddPortMapping(port, lease); // adding the same mapping again renews its lease
        guard.lock();
    }
}

void SetRouterPortSettings(const router_port_settings& settings) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().settings = settings;
}

router_port_settings RouterPortSettings() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().settings;
}

void SetRouterGatewayFactory(router_gateway_factory factory) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().factory = factory;
}

bool OpenRouterPort() {
    mapping_state& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.settings.enabled) return false;
    state.mapping.reset(); // a second open replaces the first mapping
    auto mapping = std::make_unique<router_port_mapping>(state.factory ? state.factory() : MakeUpnpGateway(),
                                                         state.settings);
    const bool opened = mapping->Open();
    state.mapping = std::move(mapping);
    return opened;
}

void CloseRouterPort() {
    std::unique_ptr<router_port_mapping> closing;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        closing = std::move(State().mapping);
    }
}

} // namespace network

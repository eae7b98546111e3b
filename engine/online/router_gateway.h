// The router's port-mapping service as the mapping uses it, and the miniupnpc implementation.
#pragma once

#include <memory>
#include <string>

namespace network {

// Called from the thread that opens the mapping and later from its renewal thread, never at once.
class router_gateway {
public:
    virtual ~router_gateway() = default;
    // Finds a connected Internet gateway device within the wait; false when none answered.
    virtual bool Discover(int waitMs) = 0;
    // UDP, the same external and internal port, to this machine's LAN address.
    virtual bool AddPortMapping(const std::string& port, const std::string& leaseSeconds) = 0;
    virtual bool HasPortMapping(const std::string& port) = 0;
    virtual bool DeletePortMapping(const std::string& port) = 0;
};

std::unique_ptr<router_gateway> MakeUpnpGateway();

} // namespace network

// The router gateway over miniupnpc: discovery, the valid gateway and its LAN address, mappings.
#include "online/router_gateway.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

namespace network {

namespace {

class upnp_gateway : public router_gateway {
public:
    ~upnp_gateway() override {
        if (found_) FreeUPNPUrls(&urls_);
    }

    bool Discover(int waitMs) override {
        int error = 0;
        // One search for the gateway type only: miniupnpc waits at least a second per type it
        // searches, and devices of a later version answer searches for the first.
        UPNPDev* devices = upnpDiscoverDevice("urn:schemas-upnp-org:device:InternetGatewayDevice:1", waitMs,
                                              nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices) return false;
        const int valid = UPNP_GetValidIGD(devices, &urls_, &data_, lanAddress_, sizeof lanAddress_);
        freeUPNPDevlist(devices);
        if (valid == 0) return false;
        found_ = true; // the URLs are filled for any non-zero result and must be freed
        return valid == 1;
    }

    bool AddPortMapping(const std::string& port, const std::string& leaseSeconds) override {
        return found_ &&
               UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, port.c_str(), port.c_str(),
                                   lanAddress_, nullptr, "UDP", nullptr, leaseSeconds.c_str()) == 0;
    }

    bool HasPortMapping(const std::string& port) override {
        char client[16] = {}, internalPort[6] = {}, description[80] = {}, enabled[4] = {}, lease[16] = {};
        return found_ && UPNP_GetSpecificPortMappingEntry(urls_.controlURL, data_.first.servicetype,
                                                          port.c_str(), "UDP", nullptr, client, internalPort,
                                                          description, enabled, lease) == UPNPCOMMAND_SUCCESS;
    }

    bool DeletePortMapping(const std::string& port) override {
        return found_ && UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, port.c_str(),
                                                "UDP", nullptr) == 0;
    }

private:
    UPNPUrls urls_{};
    IGDdatas data_{};
    char lanAddress_[64] = {};
    bool found_ = false;
};

} // namespace

std::unique_ptr<router_gateway> MakeUpnpGateway() {
    return std::make_unique<upnp_gateway>();
}

} // namespace network

// The default frame services and the installed instance.
#include "frame_services.h"

#include "engine_log.h"

std::shared_ptr<FrameScenario> FrameServices::LoadScenario(const std::string& name, const std::string&,
                                                           int32_t, uint32_t) {
    // No scenario loader is installed, so no scenario can be found.
    engine_log << "Could not find scenario to load\"" << name << std::endl;
    return nullptr;
}

namespace {
FrameServices defaultServices;
FrameServices* installed = nullptr;
} // namespace

FrameServices& EngineFrameServices() {
    return installed ? *installed : defaultServices;
}

void SetEngineFrameServices(FrameServices* services) {
    installed = services;
}

// The engine's template registry, held behind one pointer that set-up, the frame and take-down replace.
#include "objects/engine_template_registry.h"

#include "objects/g_template_registry.h"

#include <memory>
#include <utility>

namespace {
// A plain pointer, so that no static destructor runs at an unknown time: unload destroys it.
constinit GTemplateRegistry* engineRegistry = nullptr;
} // namespace

void RecreateEngineTemplateRegistry() {
    auto fresh = std::make_unique<GTemplateRegistry>();
    SetActiveTemplateRegistry(fresh.get());
    // The old one goes only once the new one is installed, so nothing finds a half-destroyed registry.
    std::unique_ptr<GTemplateRegistry> old(std::exchange(engineRegistry, fresh.release()));
    old.reset();
    engineRegistry->LoadTemplates();
}

void DestroyEngineTemplateRegistry() {
    // Its destructor uninstalls it.
    delete std::exchange(engineRegistry, nullptr);
}

GTemplateRegistry* EngineTemplateRegistry() {
    return engineRegistry;
}

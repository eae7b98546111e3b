// The engine's template registry, held by the registry slot, which set-up, the frame and take-down
// refill.
#include "objects/engine_template_registry.h"

#include "objects/g_template_registry.h"

#include <memory>

void RecreateEngineTemplateRegistry() {
    if (!template_registry.exists()) return;
    auto fresh = std::make_shared<GTemplateRegistry>();
    // The old one goes only once the new one is in place, so nothing finds a half-destroyed registry.
    template_registry.exchange(fresh).reset();
    fresh->LoadTemplates();
}

void DestroyEngineTemplateRegistry() {
    if (template_registry.exists()) template_registry.exchange(nullptr);
}

GTemplateRegistry* EngineTemplateRegistry() {
    return template_registry.get();
}

// The default script world and the installed instance.
#include "core/script_world.h"

#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "objects/g_template_registry.h"

#include <atomic>

bool ScriptWorld::ScenarioLoaded() {
    return engine_core.exists() && engine_core->scenario != nullptr;
}

uint32_t ScriptWorld::StepCount() {
    return ScenarioLoaded() ? engine_core->scenario->StepCount() : 0;
}

bool ScriptWorld::FindTemplateOrigin(const std::string& name, std::string& scriptFile) {
    const GTemplateRegistry* registry = ActiveTemplateRegistry();
    return registry && registry->FindTemplateOrigin(name, scriptFile);
}

namespace {
constinit ScriptWorld defaultWorld;
// Set at set-up on the main thread, read by scripts on the step worker too.
constinit std::atomic<ScriptWorld*> installed{nullptr};
} // namespace

ScriptWorld& EngineScriptWorld() {
    ScriptWorld* world = installed.load(std::memory_order_acquire);
    return world ? *world : defaultWorld;
}

void SetEngineScriptWorld(ScriptWorld* world) {
    installed.store(world, std::memory_order_release);
}

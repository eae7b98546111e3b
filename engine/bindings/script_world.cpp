// The world scripts see: the installed scenario's, else the engine's.
#include "bindings/script_world.h"

#include <atomic>

constinit EngineService<ScriptWorld> engine_script_world;

namespace {
constinit ScriptWorld emptyWorld;
// Set by a scenario on the main thread, read by scripts on the step worker too.
constinit std::atomic<ScriptWorld*> installed{nullptr};
} // namespace

ScriptWorld& EngineScriptWorld() {
    if (ScriptWorld* world = installed.load(std::memory_order_acquire)) return *world;
    if (ScriptWorld* world = engine_script_world.get()) return *world;
    return emptyWorld;
}

void SetEngineScriptWorld(ScriptWorld* world) {
    installed.store(world, std::memory_order_release);
}

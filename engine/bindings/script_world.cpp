// The world scripts see.
#include "bindings/script_world.h"

// Gives callers the world held in the slot, or a static default-answering one when empty.
constinit EngineService<ScriptWorld> script_world;

namespace {
constinit ScriptWorld worldOfNothing;
} // namespace

ScriptWorld& EngineScriptWorld() {
    ScriptWorld* world = script_world.get();
    return world ? *world : worldOfNothing;
}

// The one ordered list of engine globals; a new global is added here, at its place in the order.
#include "engine_globals.h"

// Defines the storage for the engine-wide objects, which static initialisation leaves unbuilt.
// LoadEngineGlobals builds them in a fixed order and UnloadEngineGlobals destroys them in the
// exact reverse; the loaded flag makes a repeated call of either do nothing. engine_log names a
// log that exists only between the two calls.
EngineGlobal<EngineCoreState> engine_core;
EngineGlobal<std::string> unit_script_folder;
EngineGlobal<std::recursive_mutex> path_mesh_registry_lock;
EngineGlobal<WalkMeshRegistries> walk_mesh_registries;
EngineGlobal<std::mutex> music_lock;
EngineGlobal<std::mutex> script_error_lock;
EngineGlobal<std::mt19937> script_random;

namespace {
EngineGlobal<lout> logStorage;
} // namespace

lout& engine_log = logStorage.get();

namespace {
bool loaded = false;
}

void LoadEngineGlobals() {
    if (loaded) return;
    unit_script_folder.create("Resource\\Unit\\");
    path_mesh_registry_lock.create();
    walk_mesh_registries.create();
    engine_core.create();
    music_lock.create();
    script_error_lock.create();
    // 5489 is the standard default seed of std::mt19937, so script_random starts the same sequence
    // at each load.
    script_random.create(5489u);
    logStorage.create();
    loaded = true;
}

void UnloadEngineGlobals() {
    if (!loaded) return;
    loaded = false;
    logStorage.destroy();
    script_random.destroy();
    script_error_lock.destroy();
    music_lock.destroy();
    engine_core.destroy();
    walk_mesh_registries.destroy();
    path_mesh_registry_lock.destroy();
    unit_script_folder.destroy();
}

bool EngineGlobalsLoaded() { return loaded; }

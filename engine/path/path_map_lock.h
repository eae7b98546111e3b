// The engine-wide path-map lock, taken around walk-mesh instance sets and macro-block bounds.
#pragma once

#include "base/engine_global.h"

#include <mutex>

// The path-map lock: guards the walk-mesh instances of every path map (placing, removing, picking).
extern EngineGlobal<std::recursive_mutex> path_mesh_registry_lock;

// Absent only when no engine is set up (tools and tests without the globals), where nothing runs on
// another thread.
inline std::unique_lock<std::recursive_mutex> lock_path_map() {
    if (!path_mesh_registry_lock.exists()) return {};
    return std::unique_lock<std::recursive_mutex>(path_mesh_registry_lock.get());
}

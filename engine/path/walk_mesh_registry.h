// The engine-wide walk-mesh registries: every name has at most one live mesh, loaded from a file or
// built from four points.
#pragma once

#include "base/engine_global.h"
#include "gpath_mesh_real.h"
#include "path_types.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace stx {
class abstract_reader;
}

// Opens a file by path (disk first, then the pack archives); empty when it exists in neither place.
// The pack-archive file system unless a test installs its own.
using path_file_opener = std::function<std::shared_ptr<stx::abstract_reader>(const std::string& path)>;

// One engine global. No lock: its callers (template properties and the script function) run on the
// main script state one at a time. The maps are looked up by name; only the sweep walks one, and its
// order reaches nothing.
struct WalkMeshRegistries {
    WalkMeshRegistries();

    // Never keeps a mesh alive.
    std::unordered_map<std::string, std::weak_ptr<gpath_mesh_real>> walk_mesh_registry;
    // Owns the meshes built by create_walk_mesh, which have no file to be reloaded from.
    std::unordered_map<std::string, std::shared_ptr<gpath_mesh_real>> created_walk_mesh_registry;
    uint32_t sweep_threshold = 0;
    path_file_opener open_file;
};

// Backslashes become forward slashes, every other character ASCII lower case.
void normalize_walk_mesh_name(std::string& name);
// Empty when there is no such file or it does not load.
std::shared_ptr<gpath_mesh_real> get_walk_mesh(std::string name);
std::shared_ptr<gpath_mesh_real> create_walk_mesh(std::string name, path_point3 p0, path_point3 p1,
                                                  path_point3 p2, path_point3 p3);
void sweep_walk_mesh_registry();
void set_walk_mesh_file_opener(path_file_opener opener);

extern EngineGlobal<WalkMeshRegistries> walk_mesh_registries;

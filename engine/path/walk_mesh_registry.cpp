// Walk-mesh lookup by name, construction from four points and the registry sweep.
#include "walk_mesh_registry.h"

#include "path/walk_mesh_registry.h"
#include "stx/pack_manager.h"

#include <algorithm>
#include <cmath>

// Shares walk meshes by normalised name, so that repeated requests get the same live object.
// get_walk_mesh and create_walk_mesh both go through find_live first; on a miss one loads a file
// and the other builds a quad, and both register the result. Lookups also drop expired entries
// from time to time. The registries must exist before find_live runs, so its callers test for
// that.
constinit EngineGlobal<WalkMeshRegistries> walk_mesh_registries;

namespace {

WalkMeshRegistries& registries() {
    return walk_mesh_registries.get();
}

float length3(const path_point3& p) {
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}
float length2(const path_point3& p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// Steps 1 to 3 of every lookup: the sweep, the normalised name and a live mesh under it.
std::shared_ptr<gpath_mesh_real> find_live(std::string& name) {
    WalkMeshRegistries& r = registries();
    if (r.walk_mesh_registry.size() >= r.sweep_threshold) {
        sweep_walk_mesh_registry();
        // Twice the survivors: if 100 entries shrink to 30, the next sweep waits for 60. Sweeps
        // thus stay rare while the live meshes grow in number.
        r.sweep_threshold = static_cast<uint32_t>(2 * r.walk_mesh_registry.size());
    }
    normalize_walk_mesh_name(name);
    const auto found = r.walk_mesh_registry.find(name);
    // An expired entry gives null just like a missing one, and the caller then overwrites it.
    return found == r.walk_mesh_registry.end() ? nullptr : found->second.lock();
}

} // namespace

WalkMeshRegistries::WalkMeshRegistries()
    : walk_mesh_registry(8), created_walk_mesh_registry(8),
      open_file([](const std::string& path) { return CPackManager::OpenFile(path); }) {
    walk_mesh_registry.max_load_factor(1.0f);
    created_walk_mesh_registry.max_load_factor(1.0f);
}

void normalize_walk_mesh_name(std::string& name) {
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

void sweep_walk_mesh_registry() {
    if (!walk_mesh_registries.exists()) return;
    auto& registry = registries().walk_mesh_registry;
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
}

void set_walk_mesh_file_opener(path_file_opener opener) {
    if (walk_mesh_registries.exists()) registries().open_file = std::move(opener);
}

std::shared_ptr<gpath_mesh_real> get_walk_mesh(std::string name) {
    if (!walk_mesh_registries.exists()) return nullptr; // no engine set up
    // find_live rewrites name in place, so the file path and the key below use the normalised
    // form: "Maps\Hill" opens "maps/hill.tww".
    if (std::shared_ptr<gpath_mesh_real> live = find_live(name)) return live;
    WalkMeshRegistries& r = registries();
    if (!r.open_file) return nullptr;
    std::shared_ptr<stx::abstract_reader> reader = r.open_file(name + ".tww");
    if (!reader) return nullptr;
    auto mesh = std::make_shared<gpath_mesh_real>();
    // A failed load registers nothing, so the next request tries the file again.
    if (!load_walk_mesh(*mesh, std::move(reader))) return nullptr;
    r.walk_mesh_registry[name] = mesh;
    return mesh;
}

std::shared_ptr<gpath_mesh_real> create_walk_mesh(std::string name, path_point3 p0, path_point3 p1,
                                                  path_point3 p2, path_point3 p3) {
    if (!walk_mesh_registries.exists()) return nullptr; // no engine set up
    // A live mesh under this name wins, and the four points are then ignored.
    if (std::shared_ptr<gpath_mesh_real> live = find_live(name)) return live;
    auto mesh = std::make_shared<gpath_mesh_real>();
    mesh->vertices = {p0, p1, p2, p3};
    // The two triangles share the edge from p1 to p3, so the points must run around the quad's
    // outline.
    mesh->indices = {0, 1, 3, 1, 2, 3};
    // Starting from a real corner keeps the origin out of the box when the quad lies away from it.
    mesh->bounds_min = p0;
    mesh->bounds_max = p0;
    for (const path_point3& p : mesh->vertices) {
        mesh->bounds_min = {std::min(mesh->bounds_min.x, p.x), std::min(mesh->bounds_min.y, p.y),
                            std::min(mesh->bounds_min.z, p.z)};
        mesh->bounds_max = {std::max(mesh->bounds_max.x, p.x), std::max(mesh->bounds_max.y, p.y),
                            std::max(mesh->bounds_max.z, p.z)};
        // Both radii are measured from the origin, not from the box's centre: the point (3, 4, 12)
        // asks for 13 here and 5 for the flat one.
        mesh->radius = std::max(mesh->radius, length3(p));
        mesh->flat_radius = std::max(mesh->flat_radius, length2(p));
    }
    WalkMeshRegistries& r = registries();
    r.created_walk_mesh_registry[name] = mesh;
    r.walk_mesh_registry[name] = mesh;
    return mesh;
}

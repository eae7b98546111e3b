// Fuzzes the walk-mesh loader and what a loaded mesh is used for: placement, height, stamping, rebuild.
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"
#include "stx/memfile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto mesh = std::make_shared<gpath_mesh_real>();
    if (!load_walk_mesh(*mesh, std::make_shared<stx::memfile::reader>(data, static_cast<uint32_t>(size))))
        return 0;
    // Large meshes are valid but slow to stamp; the loader is what is under test.
    if (mesh->index_count() > 3 * 2048) return 0;
    gpathmap map(256, 256);
    map.set_worker_count(1);
    const path_transform place = {1, 0, 0, 100, 0, 1, 0, 120, 0, 0, 1, 0};
    const auto instance = map.add_instance(1, place, place, 0, 0, mesh);
    if (!instance) return 0;
    instance->get_height(110, 130);
    map.apply_queued_changes(4,
                             [&](gpathmap& m, const path_world_rect&) { instance->stamp_footprint(4, m); });
    map.remove_instance(instance);
    map.apply_queued_changes(4, nullptr);
    return 0;
}

// Fuzzes the walk-mesh loader and what a loaded mesh is used for: placement, height, stamping, rebuild.
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"
#include "stx/abstract_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

class bytes_reader : public stx::abstract_reader {
public:
    bytes_reader(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
    uint32_t size() override { return static_cast<uint32_t>(bytes_.size()); }
    int32_t position() override { return static_cast<int32_t>(position_); }
    uint64_t time_stamp() override { return 0; }
    void read(void* buffer, uint32_t length) override {
        if (length > bytes_.size() - position_) throw past_end_exception{};
        std::memcpy(buffer, bytes_.data() + position_, length);
        position_ += length;
    }
    int32_t seek_to(int32_t offset) override {
        const int32_t before = position();
        position_ = offset < 0 ? 0 : std::min<size_t>(static_cast<size_t>(offset), bytes_.size());
        return before;
    }
    int32_t seek_by(int32_t distance) override { return seek_to(position() + distance); }

private:
    std::string bytes_;
    size_t position_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto mesh = std::make_shared<gpath_mesh_real>();
    if (!load_walk_mesh(*mesh, std::make_shared<bytes_reader>(data, size))) return 0;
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

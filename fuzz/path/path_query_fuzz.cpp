// Fuzzes the path map with what a bad peer's orders or a broken scenario can hand it: arbitrary floats
// (NaN, infinities, huge and negative values) as change rectangles, lift and teleporter ends, walk-mesh
// placements, path starts, goals and unit sizes, and query positions, on a small map drawn from the
// input.
#include "path/cpath_lift.h"
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A cursor over the fuzz bytes that never fails: past the end every read gives zero, so the code
// below can build complete values without checking how much is left.
class input {
public:
    input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    // The position stops at size_, so reading on past the end is harmless and empty() stays true.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Raw bits half the time (NaN, infinities, huge values), a small world coordinate otherwise.
    float number() {
        // The low bit of the first byte picks the form, so a number takes five bytes or three; on
        // spent input it is 0.0.
        if (byte() & 1) {
            uint32_t bits = 0;
            // The first byte read ends up highest: 7F C0 00 00 gives a NaN.
            for (int i = 0; i < 4; ++i)
                bits = bits << 8 | byte();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        // Read in its own statement so that the coarse byte comes before the fine one. Bytes FF 03
        // give -1 * 4 + 3 = -1; the range is -512 to 763.
        const int8_t coarse = static_cast<int8_t>(byte());
        return static_cast<float>(coarse) * 4.0f + static_cast<float>(byte());
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A block of grid cells on one level; x1 and y1 are exclusive.
struct drawn_rect {
    int32_t x0, y0, x1, y1, level;
    uint8_t value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input in(data, size);
    // 16 to 79 cells each way, which at 8 units a cell makes a map 128 to 632 units across.
    const int32_t cellsAcross = 16 + in.byte() % 64, cellsDown = 16 + in.byte() % 64;
    std::vector<drawn_rect> rects;
    for (int count = in.byte() % 12; count > 0; --count) {
        const int32_t x = in.byte() % cellsAcross, y = in.byte() % cellsDown;
        // Braces evaluate left to right, so the byte order is fixed. Only the start is kept inside
        // the map: on 79 columns, x = 78 can give x1 = 90.
        rects.push_back({x, y, x + 1 + in.byte() % 12, y + 1 + in.byte() % 12, in.byte() % 2,
                         static_cast<uint8_t>(in.byte() % 2 == 0 ? 0 : 4)});
    }
    gpathmap map(cellsAcross * 8.0f, cellsDown * 8.0f, [](uint32_t, int32_t) { return true; });
    // Redraws every rectangle whatever area is asked for. Where rectangles overlap the later one
    // wins, so a value of 0 can clear an earlier 4.
    const gpathmap::stamper stamp = [&rects](gpathmap& m, const path_world_rect&) {
        for (const drawn_rect& r : rects)
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x)
                    m.grid(r.level).set(x, y, r.value);
    };
    // Each value is read into a local first: the order in which a call's arguments run is unspecified.
    for (int count = in.byte() % 3; count > 0; --count) {
        const uint32_t owner = in.byte();
        // Levels run from 0 to 2 here, while the drawn rectangles use only 0 and 1.
        const path_location a{in.number(), in.number(), in.byte() % 3},
            b{in.number(), in.number(), in.byte() % 3};
        const uint32_t mask = in.byte();
        const int32_t time = in.byte();
        map.add_teleporter(owner, a.x, a.y, a.level, b.x, b.y, b.level, mask, 0, time);
    }
    // At least one change is always queued. Its corners are drawn independently, so a minimum may
    // exceed its maximum or be NaN.
    for (int count = 1 + in.byte() % 3; count > 0; --count) {
        const path_world_rect area{in.number(), in.number(), in.number(), in.number()};
        GPathMapChange change(area.min_x, area.min_y, area.max_x, area.max_y);
        if (in.byte() % 2 == 0) {
            const uint32_t owner = in.byte();
            const path_point2 a{in.number(), in.number()}, b{in.number(), in.number()};
            const uint32_t mask = in.byte();
            change.lift_additions.emplace(owner, std::make_shared<cpath_lift>(a, b, mask, 0));
        }
        map.update_area(std::move(change));
    }
    // Walk meshes: a square of any size and height placed by any transform.
    std::vector<std::shared_ptr<gpath_mesh_instance>> instances;
    for (int count = in.byte() % 3; count > 0; --count) {
        auto mesh = std::make_shared<gpath_mesh_real>();
        // A negative side puts bounds_max below bounds_min.
        const float side = in.number(), height = in.number();
        mesh->vertices = {{0, 0, height}, {side, 0, height}, {side, side, height}, {0, side, height}};
        mesh->indices = {0, 1, 2, 0, 2, 3};
        mesh->bounds_min = {0, 0, height};
        mesh->bounds_max = {side, side, height};
        mesh->radius = mesh->flat_radius = side;
        // The two transforms are drawn separately, so inverse need not undo place.
        path_transform place{}, inverse{};
        for (float& value : place)
            value = in.number();
        for (float& value : inverse)
            value = in.number();
        const uint32_t owner = in.byte();
        // Read before the instance is known to exist, so a refused one uses up the same bytes and
        // later fields keep their positions.
        const float probeX = in.number(), probeY = in.number();
        if (auto instance = map.add_instance(owner, place, inverse, 0, 0, mesh)) {
            instance->get_height(probeX, probeY);
            instances.push_back(std::move(instance));
        }
    }
    // Rectangles are stamped before footprints, because their cells are set unconditionally and
    // would overwrite what the footprints had marked.
    map.apply_queued_changes(8, [&](gpathmap& m, const path_world_rect& rect) {
        stamp(m, rect);
        for (const auto& instance : instances)
            instance->stamp_footprint(4, m);
    });
    // The deciding byte is consumed only when there is an instance. The vector still holds its
    // pointer, so the object outlives its removal from the map.
    if (!instances.empty() && in.byte() % 2 == 0) {
        map.remove_instance(instances.front());
        map.apply_queued_changes(8, stamp);
    }

    // Shared by all rounds, so a search can be handed a vector still holding an earlier path.
    std::vector<path_waypoint> path;
    // Each round reads at least one byte, so the loop ends. The last round may run out midway and
    // is filled up with zeros; its selector then reads 0 and picks find_path.
    while (!in.empty()) {
        const path_location a{in.number(), in.number(), in.byte() % 3},
            b{in.number(), in.number(), in.byte() % 3};
        const float unit = in.number(), radius = in.number();
        const uint32_t mask = in.byte();
        switch (in.byte() % 7) {
        case 0:
            map.find_path(a, b, mask, 0, 0, path, unit);
            break;
        case 1:
            map.has_clearance(a, unit);
            map.can_walk_straight(a, b, mask, 0, 0, unit);
            break;
        case 2: {
            path_location moved = a;
            map.find_nearest_free(moved, unit, radius);
            break;
        }
        case 3:
            map.is_circle_walkable(a.x, a.y, a.level, radius);
            break;
        case 4:
            // The corners mix unrelated values, so the quad may be crossed, flat or not finite.
            map.is_quad_walkable({a.x, a.y}, {b.x, b.y}, {unit, a.y}, {b.x, radius}, a.level);
            break;
        case 5: {
            uint32_t key = 0;
            map.get_ground_level(a.x, a.y, a.level, key);
            break;
        }
        default: {
            path_matrix4 viewProjection{};
            // Read after the selector, so only rounds that cast a ray spend bytes on the matrix.
            for (float& value : viewProjection)
                value = in.number();
            path_location hit{};
            float depth = radius;
            map.ray_intersect({a.x, a.y, unit}, {b.x, b.y, radius}, {a.x, b.y, unit, radius}, viewProjection,
                              hit, depth, a.x, b.y);
            break;
        }
        }
    }
    return 0;
}

// Doubles and fixtures for the path-finding tests: an in-memory reader, a walk-mesh file writer,
// grids drawn from text, and an engine with its globals for the walk-mesh registries.
#pragma once

#include "core/engine_globals.h"
#include "path/cpath_lift.h"
#include "path/cpathmap_grid.h"
#include "path/gpath_mesh_real.h"
#include "path/gpathmap.h"
#include "stx/abstract_stream.h"
#include "support/memory_reader.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace path_test {

using memory_reader = test::MemoryReader;

// Writes the walk-mesh file format: "WALK", counts, bounds, radii, indices, then vertices.
struct walk_mesh_file {
    std::vector<path_point3> vertices;
    std::vector<uint16_t> indices;
    path_point3 bounds_min;
    path_point3 bounds_max;
    float radius = 0.0f;
    float flat_radius = 0.0f;
    // When set, written instead of the real counts.
    int64_t vertex_count_override = -1;
    int64_t triangle_count_override = -1;

    std::string bytes() const {
        std::string out = "WALK";
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        auto f32 = [&](float f) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            u32(bits);
        };
        auto point = [&](const path_point3& p) {
            f32(p.x);
            f32(p.y);
            f32(p.z);
        };
        u32(static_cast<uint32_t>(vertex_count_override >= 0 ? vertex_count_override : vertices.size()));
        u32(static_cast<uint32_t>(triangle_count_override >= 0 ? triangle_count_override
                                                               : indices.size() / 3));
        point(bounds_min);
        point(bounds_max);
        f32(radius);
        f32(flat_radius);
        for (uint16_t i : indices) {
            out.push_back(static_cast<char>(i & 0xff));
            out.push_back(static_cast<char>(i >> 8));
        }
        for (const path_point3& p : vertices)
            point(p);
        return out;
    }
};

// A flat square mesh of side `size` (mesh units) at height z, two counter-clockwise triangles.
inline walk_mesh_file flat_square(float size, float z) {
    walk_mesh_file file;
    file.vertices = {{0, 0, z}, {size, 0, z}, {size, size, z}, {0, size, z}};
    file.indices = {0, 1, 2, 0, 2, 3};
    file.bounds_min = {0, 0, z};
    file.bounds_max = {size, size, z};
    return file;
}

inline std::shared_ptr<gpath_mesh_real> load_mesh(const walk_mesh_file& file) {
    auto mesh = std::make_shared<gpath_mesh_real>();
    if (!load_walk_mesh(*mesh, std::make_shared<memory_reader>(file.bytes()))) return nullptr;
    return mesh;
}

// Identity rotation with a translation, and its inverse.
inline path_transform translation(float x, float y, float z = 0.0f) {
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
}

// Sets a grid from rows of text: '#' is 0, digits are their value, '.' is 4. Row 0 is the first string.
inline void draw(cpathmap_grid& grid, const std::vector<std::string>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            grid.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                     c == '#'   ? 0
                     : c == '.' ? 4
                                : static_cast<uint8_t>(c - '0'));
        }
}

// Renders a grid region as text: digits of the values.
inline std::vector<std::string> render(const cpathmap_grid& grid, int x0, int y0, int x1, int y1) {
    std::vector<std::string> rows;
    for (int y = y0; y < y1; ++y) {
        std::string row;
        for (int x = x0; x < x1; ++x)
            row.push_back(static_cast<char>('0' + grid.get(x, y)));
        rows.push_back(row);
    }
    return rows;
}

// A room test that finds room for every unit everywhere.
inline bool always_room(uint32_t, int32_t) {
    return true;
}

// A path map whose footprints are drawn as text: on the ground rows '#' is blocked; on the surface rows
// '.' is walk-mesh surface (level 1). The stamper writes them inside the rectangle being rebuilt, as the
// map's objects would.
class drawn_map {
public:
    drawn_map(std::vector<std::string> ground, std::vector<std::string> surface = {},
              path_room_test roomTest = nullptr)
        : ground_(std::move(ground)), surface_(std::move(surface)),
          map(static_cast<float>(ground_[0].size() * 8), static_cast<float>(ground_.size() * 8), roomTest) {}

    int width() const { return static_cast<int>(ground_[0].size()); }
    int height() const { return static_cast<int>(ground_.size()); }
    void set_ground(int x, int y, char c) { ground_[y][x] = c; }
    void set_surface(int x, int y, char c) {
        if (surface_.empty()) surface_.assign(ground_.size(), std::string(ground_[0].size(), '#'));
        surface_[y][x] = c;
    }

    gpathmap::stamper stamper() {
        return [this](gpathmap& m, const path_world_rect&) {
            const cpathmap_grid& g = m.grid(0);
            for (int y = std::max(g.clip_y0(), 0); y < std::min(g.clip_y1(), height()); ++y)
                for (int x = std::max(g.clip_x0(), 0); x < std::min(g.clip_x1(), width()); ++x) {
                    if (ground_[y][x] == '#') m.grid(0).set(x, y, 0);
                    if (!surface_.empty() && surface_[y][x] == '.') m.grid(1).set(x, y, 4);
                }
        };
    }
    // Queues the cell rectangle [x0, x1) x [y0, y1) and applies every queued change.
    void rebuild(int x0, int y0, int x1, int y1) {
        map.update_area(GPathMapChange(x0 * 8.0f, y0 * 8.0f, x1 * 8.0f, y1 * 8.0f));
        apply_all();
    }
    void rebuild_all() { rebuild(0, 0, width(), height()); }
    void apply_all() { map.apply_queued_changes(1000, stamper()); }
    // Adds a lift between two points (in cells) with a rebuild of the whole map, and applies it.
    std::shared_ptr<cpath_lift> add_lift(uint32_t owner, path_point2 a, path_point2 b, uint32_t maskLow = 0) {
        auto lift = std::make_shared<cpath_lift>(a, b, maskLow, 0);
        GPathMapChange change(0, 0, width() * 8.0f, height() * 8.0f);
        change.lift_additions.emplace(owner, lift);
        map.update_area(std::move(change));
        apply_all();
        return lift;
    }

private:
    std::vector<std::string> ground_;
    std::vector<std::string> surface_;

public:
    gpathmap map;
};

// FNV-1a over 64-bit values: fingerprints of results recorded from a known-good build.
struct value_hash {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            value ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
            value *= 0x100000001b3ull;
        }
    }
};

// Random clutter (one cell in `clutterOneIn` blocked) and `walls` straight walls with a door gap of five
// cells, drawn on the ground rows: long corridors and gaps that give routes and straightening work.
template <class Random>
void draw_walled_clutter(drawn_map& drawn, Random& random, int size, int clutterOneIn, int walls) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            drawn.set_ground(x, y, random() % clutterOneIn == 0 ? '#' : '.');
    for (int wall = 0; wall < walls; ++wall) {
        const int x0 = static_cast<int>(random() % size), y0 = static_cast<int>(random() % size);
        const int length = 20 + static_cast<int>(random() % 60), door = static_cast<int>(random() % length);
        const bool across = random() % 2 == 0;
        for (int i = 0; i < length; ++i) {
            const int x = across ? x0 + i : x0, y = across ? y0 : y0 + i;
            if (x < size && y < size && (i < door || i > door + 4)) drawn.set_ground(x, y, '#');
        }
    }
}

// `count` walk-mesh platforms of 20 x 20 cells at random places, each joined to the ground by a lift
// along its left side, queued for rebuilding.
template <class Random> void add_platforms_with_lifts(drawn_map& drawn, Random& random, int size, int count) {
    for (int platform = 0; platform < count; ++platform) {
        const int x0 = 5 + static_cast<int>(random() % (size - 30)),
                  y0 = 5 + static_cast<int>(random() % (size - 30));
        for (int y = y0; y < y0 + 20; ++y)
            for (int x = x0; x < x0 + 20; ++x)
                drawn.set_surface(x, y, '.');
        GPathMapChange change(x0 * 8.0f - 40, y0 * 8.0f - 40, x0 * 8.0f + 200, y0 * 8.0f + 200);
        change.lift_additions.emplace(platform,
                                      std::make_shared<cpath_lift>(path_point2{x0 + 0.5f, y0 + 3.5f},
                                                                   path_point2{x0 + 0.5f, y0 + 12.5f}, 0, 0,
                                                                   static_cast<uint64_t>(platform)));
        drawn.map.update_area(change);
    }
}

// A cell usable by the class where one turns up in 50 random tries (a fourth of them on level 1), else
// the last cell tried.
template <class Random>
path_cell random_usable_cell(const drawn_map& drawn, Random& random, int size, uint8_t sizeClass) {
    path_cell cell{};
    for (int attempt = 0; attempt < 50; ++attempt) {
        cell = {static_cast<int32_t>(random() % size), static_cast<int32_t>(random() % size),
                static_cast<int32_t>(random() % 4 == 0)};
        if (drawn.map.grid(cell.level).get(cell.x, cell.y) >= sizeClass) break;
    }
    return cell;
}

// Rows of text of a given size: all open, with a blocked border ring drawn for clarity.
inline std::vector<std::string> open_rows(int width, int height) {
    return std::vector<std::string>(static_cast<size_t>(height),
                                    std::string(static_cast<size_t>(width), '.'));
}

// The engine's globals (the walk-mesh registries, the path-map lock) in a temporary working folder.
class engine_fixture : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineGlobals(); }
    void TearDown() override { UnloadEngineGlobals(); }
    test::ScopedTempFolder folder_;
};

} // namespace path_test

// The benchmark's map generators and the stamper that writes their footprints into the path map.
#include "bench_maps.h"

#include "path/cpath_lift.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace {

// Builds seeded grid maps as byte arrays of blocked ground and deck cells, then stamps them into a
// gpathmap and times the rebuild. make_bench_map sizes both arrays first, because the generators
// write into them through fill, which indexes by the map's side. The generators share one random
// stream, so adding, dropping or reordering a draw changes everything generated after it.
// Platforms also record lifts and teleporters as plain coordinates, and these reach the path map
// only through a rebuild_whole_map call with passages.
class seeded {
public:
    explicit seeded(uint32_t seed) : engine_(seed) {}
    // Yields 0 to n - 1, and n must be positive. The remainder of a raw engine draw does not
    // depend on how a standard library implements its distributions.
    int32_t below(int32_t n) { return static_cast<int32_t>(engine_() % static_cast<uint32_t>(n)); }
    // Both ends are included: between(4, 20) asks for below(17) and gives 4 to 20.
    int32_t between(int32_t lo, int32_t hi) { return lo + below(hi - lo + 1); }

private:
    std::mt19937 engine_;
};

void fill(bench_map& m, std::vector<uint8_t>& cells, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
          uint8_t v) {
    // The rectangle is half-open and clipped to the map, so callers may pass edges that lie
    // outside it. With x0 = -1 and x1 = 2 only columns 0 and 1 are written.
    for (int32_t y = std::max(y0, 0); y < std::min(y1, m.side); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(x1, m.side); ++x)
            cells[static_cast<size_t>(y) * m.side + x] = v;
}

void buildings(bench_map& m, seeded& r, int32_t count) {
    // Buildings may overlap, and one that starts near the right or bottom edge is cut off there.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = r.below(m.side), y = r.below(m.side);
        fill(m, m.blocked, x, y, x + r.between(4, 20), y + r.between(4, 20), 1);
    }
}

void rooms(bench_map& m, seeded& r) {
    const int32_t pitch = 24;
    // Walls are one cell thick and start at 0, 24, 48 and so on. With a side of 256 the last one
    // is at 240, so the far edges get no wall of their own.
    for (int32_t y = 0; y < m.side; y += pitch)
        fill(m, m.blocked, 0, y, m.side, y + 1, 1);
    for (int32_t x = 0; x < m.side; x += pitch)
        fill(m, m.blocked, x, 0, x + 1, m.side, 1);
    // Doors of 3 to 9 cells in most walls between rooms.
    for (int32_t y = 0; y < m.side; y += pitch)
        for (int32_t x = 0; x < m.side; x += pitch) {
            // Four walls in five get a door. It starts 2 to 13 cells after the crossing wall and
            // is at most 9 long, so it ends by offset 22, short of the next crossing wall at 24.
            if (r.below(5) != 0) {
                const int32_t at = x + r.between(2, pitch - 11);
                fill(m, m.blocked, at, y, at + r.between(3, 9), y + 1, 0);
            }
            if (r.below(5) != 0) {
                const int32_t at = y + r.between(2, pitch - 11);
                fill(m, m.blocked, x, at, x + 1, at + r.between(3, 9), 0);
            }
        }
}

void maze(bench_map& m, seeded& r) {
    // Corridors 8 cells wide between walls 2 thick, carved by a depth-first walk over the maze cells.
    const int32_t pitch = 10, cells = (m.side - 2) / pitch;
    // Everything starts solid and the walk only carves. For a side of 256 there are 25 maze cells
    // each way; the last spans 242 to 249 and the rest stays wall. The side must be at least 12,
    // or there is no first cell to mark.
    fill(m, m.blocked, 0, 0, m.side, m.side, 1);
    std::vector<uint8_t> seen(static_cast<size_t>(cells) * cells, 0);
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    seen[0] = 1;
    auto open = [&](int32_t cx, int32_t cy) {
        fill(m, m.blocked, 2 + cx * pitch, 2 + cy * pitch, 2 + cx * pitch + 8, 2 + cy * pitch + 8, 0);
    };
    open(0, 0);
    // Each maze cell is marked when pushed, so it enters the stack once and the loop ends. Each
    // new cell opens exactly one wall, which leaves a single corridor route between any two cells.
    while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        int32_t options[4][2];
        int32_t count = 0;
        const int32_t dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : dirs) {
            const int32_t nx = cx + d[0], ny = cy + d[1];
            if (nx >= 0 && ny >= 0 && nx < cells && ny < cells &&
                !seen[static_cast<size_t>(ny) * cells + nx]) {
                options[count][0] = nx;
                options[count][1] = ny;
                ++count;
            }
        }
        // A dead end: step back to the previous cell, which may still have unseen neighbours.
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const int32_t pick = r.below(count);
        const int32_t nx = options[pick][0], ny = options[pick][1];
        seen[static_cast<size_t>(ny) * cells + nx] = 1;
        open(nx, ny);
        // The wall between the two maze cells.
        const int32_t x0 = 2 + std::min(cx, nx) * pitch, y0 = 2 + std::min(cy, ny) * pitch;
        // The smaller coordinate picks the left or upper cell of the pair, so one formula serves
        // both directions. Going from column 3 to 4, x0 is 32 and columns 40 and 41 are opened.
        if (nx != cx)
            fill(m, m.blocked, x0 + 8, y0, x0 + pitch, y0 + 8, 0);
        else
            fill(m, m.blocked, x0, y0 + 8, x0 + 8, y0 + pitch, 0);
        stack.push_back({nx, ny});
    }
}

void forest(bench_map& m, seeded& r) {
    // One tree per 14 cells, a quarter of them 2 by 2. That averages 1.75 cells a tree, or about
    // an eighth of the map before overlaps.
    const int32_t trees = m.side * m.side / 14;
    for (int32_t i = 0; i < trees; ++i) {
        const int32_t x = r.below(m.side), y = r.below(m.side), size = r.below(4) == 0 ? 2 : 1;
        fill(m, m.blocked, x, y, x + size, y + size, 1);
    }
}

void platforms(bench_map& m, seeded& r) {
    // Buildings come first, so that the ramps and teleporter ends below can clear ground through
    // them.
    buildings(m, r, m.side * m.side / 2000);
    const int32_t count = m.side * m.side / 4000;
    for (int32_t i = 0; i < count; ++i) {
        // The corner stays 40 cells from the far edges and a platform is at most 32 wide, so none
        // is clipped. The side must be at least 44 for this range to hold a value.
        const int32_t x = r.between(4, m.side - 40), y = r.between(4, m.side - 40);
        const int32_t w = r.between(10, 32), h = r.between(10, 32);
        fill(m, m.surface, x, y, x + w, y + h, 1);
        // A ramp down the left or the top edge; the ground under the ramp stays open.
        if (r.below(2) == 0) {
            // Clears one column outside the platform and the one under the ramp. The lift line
            // then runs along the middle of column x, one cell in from each end: with h = 10, from
            // y + 1.5 to y + 8.5.
            fill(m, m.blocked, x - 1, y, x + 1, y + h, 0);
            m.lifts.push_back({{x + 0.5f, y + 1.5f}, {x + 0.5f, y + h - 1.5f}});
        } else {
            fill(m, m.blocked, x, y - 1, x + w, y + 1, 0);
            m.lifts.push_back({{x + 1.5f, y + 0.5f}, {x + w - 1.5f, y + 0.5f}});
        }
    }
    // The added one means that even a small map gets a teleporter; a side of 256 gives 16 / 4 + 1
    // = 5.
    for (int32_t i = 0; i < count / 4 + 1; ++i) {
        // Braces evaluate left to right, which fixes the order of the two draws. Staying 2 cells
        // from the edges lets the 3 by 3 clearing around each end fit whole.
        auto end = [&] { return path_cell{r.between(2, m.side - 3), r.between(2, m.side - 3), 0}; };
        path_cell a = end(), b = end();
        fill(m, m.blocked, a.x - 1, a.y - 1, a.x + 2, a.y + 2, 0);
        fill(m, m.blocked, b.x - 1, b.y - 1, b.x + 2, b.y + 2, 0);
        m.teleporters.push_back({a, b});
    }
}

const char* kind_name(bench_map_kind kind) {
    switch (kind) {
    case bench_map_kind::buildings:
        return "buildings";
    case bench_map_kind::rooms:
        return "rooms";
    case bench_map_kind::maze:
        return "maze";
    case bench_map_kind::forest:
        return "forest";
    case bench_map_kind::platforms:
        return "platforms";
    }
    return "?";
}

} // namespace

bench_map make_bench_map(bench_map_kind kind, int32_t side, uint32_t seed) {
    bench_map m;
    m.name = std::string(kind_name(kind)) + "-" + std::to_string(side);
    m.side = side;
    m.blocked.assign(static_cast<size_t>(side) * side, 0);
    m.surface.assign(static_cast<size_t>(side) * side, 0);
    seeded r(seed);
    switch (kind) {
    case bench_map_kind::buildings:
        buildings(m, r, side * side / 400);
        break;
    case bench_map_kind::rooms:
        rooms(m, r);
        break;
    case bench_map_kind::maze:
        maze(m, r);
        break;
    case bench_map_kind::forest:
        forest(m, r);
        break;
    case bench_map_kind::platforms:
        platforms(m, r);
        break;
    }
    // Every teleporter lets units in (without a room test the route search would refuse them all).
    m.map = std::make_unique<gpathmap>(side * 8.0f, side * 8.0f, [](uint32_t, int32_t) { return true; });
    return m;
}

double rebuild_whole_map(bench_map& m, bool withPassages) {
    gpathmap& map = *m.map;
    const auto begin = std::chrono::steady_clock::now();
    if (withPassages) {
        // Teleporter owners count from 1 and lift owners from 1000. The ranges stay apart while
        // there are fewer than 1000 teleporters; a side of 1024 makes 66.
        uint32_t owner = 1;
        for (const auto& t : m.teleporters)
            map.add_teleporter(owner++, t.a.x * 8.0f, t.a.y * 8.0f, 0, t.b.x * 8.0f, t.b.y * 8.0f, 0, 0, 0,
                               4);
    }
    GPathMapChange change(0, 0, m.side * 8.0f, m.side * 8.0f);
    if (withPassages) {
        uint32_t owner = 1000;
        for (const auto& l : m.lifts)
            change.lift_additions.emplace(owner++, std::make_shared<cpath_lift>(l.a, l.b, 0, 0));
    }
    map.update_area(std::move(change));
    map.apply_queued_changes(1000, [&m](gpathmap& pathMap, const path_world_rect&) {
        cpathmap_grid& ground = pathMap.grid(0);
        cpathmap_grid& deck = pathMap.grid(1);
        // Only the ground grid's clip rectangle is stamped, on both levels. Clamping it to the
        // side also keeps the index below inside the two arrays.
        const int32_t x0 = std::max(ground.clip_x0(), 0), y0 = std::max(ground.clip_y0(), 0);
        const int32_t x1 = std::min(ground.clip_x1(), m.side), y1 = std::min(ground.clip_y1(), m.side);
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const size_t i = static_cast<size_t>(y) * m.side + x;
                // A cell admits a size class when its value is at least that class, so 0 shuts out
                // all four and 4 on the deck lets all four in.
                if (m.blocked[i]) ground.set(x, y, 0);
                if (m.surface[i]) deck.set(x, y, 4);
            }
    });
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

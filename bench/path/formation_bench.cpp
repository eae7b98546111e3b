// Formation-move benchmark: battalions of 16, 64 and 200 members moved in formation across open maps
// of 256 and 1024 cells a side and through a choke point (a wall across the map with a door of 6
// cells), each move beside the same members' independent path searches to the same slots, in the
// same run (the two take turns going first). Every member's path on both sides is checked: it must
// exist, end at the member's slot and walk only lines the member's class may walk.
#include "creatures/formation_slots.h"
#include "formation_bench_support.h"
#include "path/formation_paths.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

double micros_since(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
}

bool room_always(uint32_t, int32_t) {
    return true;
}

// An open map, or one with a wall across x = side / 2 and a door of `door` cells in its middle.
std::unique_ptr<gpathmap> make_map(int32_t side, int32_t door) {
    auto map = std::make_unique<gpathmap>(side * 8.0f, side * 8.0f, &room_always);
    map->update_area(GPathMapChange(0, 0, side * 8.0f, side * 8.0f));
    map->apply_queued_changes(1000, [&](gpathmap& m, const path_world_rect&) {
        if (door <= 0) return;
        for (int32_t y = 0; y < side; ++y)
            if (y < side / 2 - door / 2 || y >= side / 2 - door / 2 + door)
                for (int32_t x = side / 2; x < side / 2 + 2; ++x)
                    m.grid(0).set(x, y, 0);
    });
    return map;
}

// Per-move times; medians are shown, as one move now and then waits for the shared machine.
struct timing {
    std::vector<double> formation;
    std::vector<double> independent;
    int moves = 0;
    int failed = 0;
    // Member paths that are missing, end away from their slot or cross a cell the class cannot use
    // (and formation members whose slot differs from the untimed move's).
    int badFormation = 0;
    int badIndependent = 0;
};

// Whether the waypoints lead from `from` to `slot` along lines a class-1 unit may walk.
bool walkable(const gpathmap& map, const path_location& from, const path_location& slot,
              const std::vector<path_waypoint>& path) {
    if (path.empty() || path.back().x != slot.x || path.back().y != slot.y) return false;
    path_cell previous = path_cell_of(from);
    for (const path_waypoint& w : path) {
        const path_cell cell = path_cell_of({w.x, w.y, w.level});
        if (w.kind != path_step_walk || cell.level != previous.level) return false;
        if (map.grid(cell.level).get(cell.x, cell.y) < 1) return false;
        if (map.grid(cell.level).is_line_blocked(previous, cell, 1)) return false;
        previous = cell;
    }
    return true;
}

// One move: the members stand in the block around `from` facing +x and go to `to`.
void measure(const gpathmap& map, int32_t n, path_location from, path_location to, timing& t) {
    const std::vector<path_point2> points = formation_block(n);
    std::vector<formation_member> members(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        members[i].position = {from.x - points[i].x, from.y + points[i].y, 0};
    cset_formation formation;
    formation.next_point = points.data();
    path_point2 lo{1e6f, 1e6f}, hi{-1e6f, -1e6f};
    for (const path_point2& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    formation.bounds_min = lo;
    formation.extent = {hi.x - lo.x, hi.y - lo.y};
    // An untimed move first gives the slots the searches go to (the move is the same every time:
    // it reads nothing the searches change) and warms both sides alike; then the timed move and the
    // members' own searches to those slots take turns going first.
    std::vector<formation_member> placed = members;
    formation.next_point = points.data();
    const bool ok =
        map.find_formation_paths(to, 0, 0, formation.extent.y, formation.extent.x, formation, placed, 4.0f);
    std::vector<std::vector<path_waypoint>> own(members.size());
    const auto formationMove = [&] {
        formation.next_point = points.data();
        const auto begin = std::chrono::steady_clock::now();
        map.find_formation_paths(to, 0, 0, formation.extent.y, formation.extent.x, formation, members, 4.0f);
        t.formation.push_back(micros_since(begin));
    };
    const auto ownSearches = [&] {
        const auto begin = std::chrono::steady_clock::now();
        for (size_t i = 0; i < members.size(); ++i)
            map.find_path(members[i].position, ok ? placed[i].slot : to, 0, 0, 0, own[i], 4.0f);
        t.independent.push_back(micros_since(begin));
    };
    if (t.moves % 2 == 0) {
        formationMove();
        ownSearches();
    } else {
        ownSearches();
        formationMove();
    }
    if (!ok) ++t.failed;
    for (size_t i = 0; ok && i < members.size(); ++i) {
        // The timed move must repeat the untimed one: the searches went to the untimed move's slots.
        const bool sameSlot = members[i].slot.x == placed[i].slot.x && members[i].slot.y == placed[i].slot.y;
        if (!sameSlot || !walkable(map, members[i].position, members[i].slot, members[i].result))
            ++t.badFormation;
        if (!walkable(map, members[i].position, members[i].slot, own[i])) ++t.badIndependent;
    }
    ++t.moves;
}

} // namespace

int main(int argc, char** argv) {
    const int32_t movesPerCase = argc > 1 ? std::atoi(argv[1]) : 20;
    // A second argument keeps only the maps whose name contains it, as in "open-256"; a third only
    // the battalions of that many members.
    const std::string only = argc > 2 ? argv[2] : "";
    const int32_t onlyMembers = argc > 3 ? std::atoi(argv[3]) : 0;
    std::printf("| map | members | moves | formation move, median (µs) | independent searches, median (µs) | "
                "ratio | bad paths "
                "(formation / own) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int32_t side : {256, 1024}) {
        for (int32_t door : {0, 6}) {
            const std::string name = std::string(door ? "choke-" : "open-") + std::to_string(side);
            if (name.find(only) == std::string::npos) continue;
            const std::unique_ptr<gpathmap> map = make_map(side, door);
            for (int32_t n : {16, 64, 200}) {
                if (onlyMembers != 0 && n != onlyMembers) continue;
                std::mt19937 random(static_cast<uint32_t>(side * 100 + n + door));
                timing t;
                for (int32_t move = 0; move < movesPerCase; ++move) {
                    const float span = side * 8.0f;
                    const auto jitter = [&] { return static_cast<float>(random() % 200) - 100.0f; };
                    const path_location from{span * 0.2f + jitter(), span * 0.5f + jitter(), 0};
                    const path_location to{span * 0.8f + jitter(), span * 0.5f + jitter(), 0};
                    measure(*map, n, from, to, t);
                }
                std::printf("| %s | %d | %d%s | %.1f | %.1f | %.2f | %d / %d |\n", name.c_str(), n, t.moves,
                            t.failed ? " (some failed)" : "", median(t.formation), median(t.independent),
                            median(t.formation) / median(t.independent), t.badFormation, t.badIndependent);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

// Generated benchmark maps: open ground with buildings, rooms with doors, a maze, forest clutter, and
// walk-mesh platforms with lifts and teleporters.
#pragma once

#include "path/gpathmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class bench_map_kind { buildings, rooms, maze, forest, platforms };

struct bench_map {
    std::string name;
    int32_t side = 0;
    // Blocked ground cells and walk-surface cells, one byte each, row-major.
    std::vector<uint8_t> blocked;
    std::vector<uint8_t> surface;
    struct lift_line {
        path_point2 a, b;
    };
    std::vector<lift_line> lifts;
    struct teleporter_ends {
        path_cell a, b;
    };
    std::vector<teleporter_ends> teleporters;
    std::unique_ptr<gpathmap> map;
};

bench_map make_bench_map(bench_map_kind kind, int32_t side, uint32_t seed);
// Queues the whole map (with its lifts and teleporters on the first call) and applies it: reset, stamp,
// rebuild. Returns the milliseconds taken.
double rebuild_whole_map(bench_map& map, bool withPassages);

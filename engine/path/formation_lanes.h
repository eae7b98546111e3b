// The lanes of a formation move: for each step of the leader path the free span across it, the two
// edges of the band traced on two threads, the joints between steps (bisecting caps and the corner
// fans on the outer side of a turn), and one cell path per lane key, from 0 (the first edge) to 1
// (the second edge).
#pragma once

#include "cell_line_stepper.h"
#include "formation_clear_box.h"
#include "path_search_types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class cpathmap;

// Lane key to the lane's cell path.
using formation_lane_map = std::map<float, std::vector<path_element>>;

// The free room across a path at one element: a point on each side (cells) and the room to it.
struct formation_span {
    cell_line_point first{0, 0};
    cell_line_point second{0, 0};
    float first_width = 0.0f;
    float second_width = 0.0f;
};

// The span across the path at the element along the normal, at most `width` cells in all: along
// the lift at a lift arrival, else as far as cells of the class reach on each side.
formation_span lateral_span(const cpathmap& map, const path_element& at, path_point2 normal, float width,
                            uint8_t sizeClass);
// The polyline sideFrom -> from -> to -> sideTo as cells of the level, straightened: its ends alone
// when they see each other, else the cells its neighbours see past dropped and the corners pulled.
// Ends that both lie in the settled `clear` box see each other without a line test.
void trace_edge(const cpathmap& map, cell_line_point sideFrom, cell_line_point from, cell_line_point to,
                cell_line_point sideTo, int32_t level, uint8_t sizeClass, std::vector<cell_line_point>& out,
                const formation_clear_box* clear = nullptr);
// Starting and joining two threads costs more than tracing short edges (far more on a busy
// machine): the two edges are traced on their own threads only from this many cells on.
constexpr size_t formation_threaded_edge_cells = 16384;

// Fills every lane of the map along the leader path; width in cells. The two edges are traced on two
// threads when they cover at least `threadedFrom` cells, else on the calling thread; the lanes are
// the same either way. A given `clear` box (holding what the caller adds) gets every span's ends and
// is settled on the leader's first level, at most `clearCellsPerSpan` cells for each cell of its span,
// before the edges are traced; the lanes are the same with it or without.
void build_lanes(const cpathmap& map, uint8_t sizeClass, const std::vector<path_element>& leader,
                 formation_lane_map& lanes, float width, size_t threadedFrom = formation_threaded_edge_cells,
                 formation_clear_box* clear = nullptr, int64_t clearCellsPerSpan = 0);

// A formation member's way along its lane: into the lane near the member, along it, out of it near
// its slot, mended where a lane step cannot be walked, and written as the member's waypoints. The lane's
// points are read in place: a member's path is its own way into the lane, a run of the lane and its
// way out, and is copied into one list only where a step needs mending.
#pragma once

#include "formation_clear_box.h"
#include "path_search_types.h"

#include <cstdint>
#include <vector>

class cpathmap;
struct formation_member;

// What the members of one move share, and the lists kept from one member to the next.
struct formation_member_ways {
    formation_member_ways(const cpathmap& map, const formation_clear_box& clear, bool lanesCovered,
                          uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh)
        : map(map), clear(clear), lanesCovered(lanesCovered), sizeClass(sizeClass), maskLow(maskLow),
          maskHigh(maskHigh) {}

    const cpathmap& map;
    // Lines between two of its cells are open, and its cells usable.
    const formation_clear_box& clear;
    // Whether the clear box covers every lane point.
    bool lanesCovered;
    uint8_t sizeClass;
    uint32_t maskLow;
    uint32_t maskHigh;
    // A step of a member's path: its cell, and the element whose kind and owner it takes.
    struct step {
        path_cell cell;
        const path_element* how;
    };
    std::vector<path_element> into;
    std::vector<step> steps;
    std::vector<path_element> mended;
    std::vector<path_element> between;
};

// Fills the member's result: from its cell onto the lane point level with it, along the lane (at least
// two points) and off it to `slot`, the slot's cell in the destination's area. When that is the cell
// of the member's slot (`slotCellKept`), the last waypoint is the slot itself.
void formation_member_way(formation_member_ways& ways, formation_member& m,
                          const std::vector<path_element>& lane, const path_cell& slot, bool slotCellKept);

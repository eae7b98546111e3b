// The reference: a plain 8-neighbour A* with a binary heap over a path map's grids, with the same
// cell rules (size class, no cut corners, lifts, teleporters) and step costs as the path search.
#pragma once

#include "path/cpathmap.h"

#include <cstdint>
#include <vector>

struct astar_result {
    bool found = false;
    int64_t cost = 0; // in 1/65536 cell
    int32_t closed = 0;
};

class reference_astar {
public:
    explicit reference_astar(const cpathmap& map);
    astar_result find(const path_cell& start, const path_cell& goal, uint8_t sizeClass);

private:
    const cpathmap& map_;
    // Per cell of both levels; a cell's entries count only when its stamp is the current search's.
    std::vector<int64_t> cost_;
    std::vector<uint32_t> stamp_;
    std::vector<uint8_t> closed_;
    uint32_t search_ = 0;
};

// GCreatureDest and GCreatureDestBucket: where creatures stand or will stand, filed per object cell
// and walk level, so that placing a creature can keep clear of the others' places. The creature code
// owns the destinations and files them; the map only reads them.
#pragma once

#include "map/g_map_cell_bounds.h"

#include <vector>

class GMapObjectBase;

// A circle a creature claims, and the creature it belongs to.
struct GCreatureDest {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    const GMapObjectBase* creature = nullptr;
};

struct GCreatureDestBucket {
    // In filing order.
    std::vector<const GCreatureDest*> destinations;
    GBounds2 bounds = EmptyBounds2;

    // The box covering every destination's circle.
    void RecalcBounds();
};

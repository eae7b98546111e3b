// The 2-D boxes of the object grid.
#pragma once

#include <array>

// A box as (min x, min y, max x, max y); empty is +1e6 / -1e6.
using GBounds2 = std::array<float, 4>;
constexpr GBounds2 EmptyBounds2{1000000.0f, 1000000.0f, -1000000.0f, -1000000.0f};
// Grows a box by another with strict comparisons.
inline void GrowBounds(GBounds2& box, const GBounds2& by) {
    if (by[0] < box[0]) box[0] = by[0];
    if (by[1] < box[1]) box[1] = by[1];
    if (by[2] > box[2]) box[2] = by[2];
    if (by[3] > box[3]) box[3] = by[3];
}

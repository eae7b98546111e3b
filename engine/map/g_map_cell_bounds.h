// The 2-D boxes of the object grid.
#pragma once

#include <array>

// A box as (min x, min y, max x, max y); empty is +1e6 / -1e6.
using GBounds2 = std::array<float, 4>;
constexpr GBounds2 EmptyBounds2{1000000.0f, 1000000.0f, -1000000.0f, -1000000.0f};
// Grows a box by another with strict comparisons.
void GrowBounds(GBounds2& box, const GBounds2& by);

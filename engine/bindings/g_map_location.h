// A place on a map: x and y in world units and the walk level (0 ground, 1 walk mesh).
#pragma once

#include <cstdint>

// Three 32-bit words, the layout scripts refer to through Location values.
struct GMapLocation {
    float x = 0.0f;
    float y = 0.0f;
    int32_t walkLevel = 0;
};
static_assert(sizeof(GMapLocation) == 12, "a location is three 32-bit words");

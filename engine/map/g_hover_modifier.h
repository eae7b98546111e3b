// A running hover change of one object.
#pragma once

#include <cstdint>

// A running hover change of one object, applied at the start of each map update.
struct GHoverModifier {
    float startHover = 0.0f;
    float hoverDelta = 0.0f;
    int32_t counter = 0;
    int32_t steps = 1;
};

// Lifts: construction and pass tests.
#include "cpath_lift.h"

#include <cmath>

cpath_lift::cpath_lift(path_point2 a, path_point2 b, uint32_t maskLow, uint32_t maskHigh, uint64_t serial)
    : a_(a), b_(b), maskLow_(maskLow), maskHigh_(maskHigh), serial_(serial) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero-length lift has no direction of its own; a fixed one keeps it finite.
    if (length > 0.0f && std::isfinite(length)) {
        const float inverse = 1.0f / length;
        direction_ = {dx * inverse, dy * inverse};
    } else {
        direction_ = {1.0f, 0.0f};
    }
}

bool cpath_lift::can_pass(uint32_t maskLow, uint32_t maskHigh, path_room_test, int32_t) const {
    return can_pass_masks(maskLow, maskHigh);
}

bool cpath_lift::can_pass_masks(uint32_t maskLow, uint32_t maskHigh) const {
    return path_masks_fit(maskLow_, maskHigh_, maskLow, maskHigh);
}

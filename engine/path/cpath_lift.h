// A lift: a line in cell units where units step between the ground and a walk-mesh surface.
#pragma once

#include "cpath_portal_owner.h"

#include <cmath>

// The disc a rebuild makes passable on both levels around a lift between two points (cell units): its
// centre is the segment's midpoint, its radius half the segment's length.
struct path_lift_disc {
    path_point2 centre;
    float radius;
};

inline path_lift_disc lift_disc(path_point2 a, path_point2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return {{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, std::sqrt(dx * dx + dy * dy) * 0.5f};
}

class cpath_lift final : public cpath_portal_owner {
public:
    // serial: the path map's count of lifts made before this one; a queued removal takes out only the
    // lifts made before it was queued.
    cpath_lift(path_point2 a, path_point2 b, uint32_t maskLow, uint32_t maskHigh, uint64_t serial = 0);

    bool can_pass(uint32_t maskLow, uint32_t maskHigh, path_room_test roomTest, int32_t flag) const override;
    bool can_pass_masks(uint32_t maskLow, uint32_t maskHigh) const override;

    path_point2 a() const { return a_; }
    path_point2 b() const { return b_; }
    // Unit direction from a to b; (1, 0) for a lift whose two points coincide.
    path_point2 direction() const { return direction_; }
    uint32_t mask_low() const { return maskLow_; }
    uint32_t mask_high() const { return maskHigh_; }
    uint64_t serial() const { return serial_; }

private:
    path_point2 a_;
    path_point2 b_;
    path_point2 direction_;
    uint32_t maskLow_;
    uint32_t maskHigh_;
    uint64_t serial_;
};

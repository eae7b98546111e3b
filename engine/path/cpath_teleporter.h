// A teleporter: joins two end cells, possibly far apart and on different levels; owned by a map object.
#pragma once

#include "cpath_portal_owner.h"

class cpath_teleporter final : public cpath_portal_owner {
public:
    // The value every rebuild writes into both end cells, and the highest size class given end portals.
    static constexpr int32_t end_clearance = 4;

    cpath_teleporter(uint32_t owner, path_cell endA, path_cell endB, uint32_t maskLow, uint32_t maskHigh,
                     int32_t timeValue);

    // False when the masks do not fit; otherwise whatever the room test says for the owner.
    bool can_pass(uint32_t maskLow, uint32_t maskHigh, path_room_test roomTest, int32_t flag) const override;
    bool can_pass_masks(uint32_t maskLow, uint32_t maskHigh) const override;
    // The part of the pass test past the masks: whether the owner's garrison has room. Without a room
    // test nobody can be let in.
    static bool owner_has_room(path_room_test roomTest, uint32_t owner, int32_t flag) {
        return roomTest != nullptr && roomTest(owner, flag);
    }

    uint32_t owner() const { return owner_; }
    path_cell end_a() const { return endA_; }
    path_cell end_b() const { return endB_; }
    int32_t clearance() const { return end_clearance; }
    uint32_t mask_low() const { return maskLow_; }
    uint32_t mask_high() const { return maskHigh_; }
    int32_t time_value() const { return timeValue_; }

private:
    uint32_t owner_;
    path_cell endA_;
    path_cell endB_;
    uint32_t maskLow_;
    uint32_t maskHigh_;
    int32_t timeValue_;
};

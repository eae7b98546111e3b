// The passages that join cells the grid's neighbour steps do not join: lifts and teleporters.
#pragma once

#include "path_types.h"

#include <cstdint>

// Both kinds are immutable after construction and are created and destroyed through a shared pointer
// of their own type; everything else holds them through shared or weak references to this base.
class cpath_portal_owner {
public:
    // The full pass test of the path searches: masks, and for teleporters the owner's garrison room.
    virtual bool can_pass(uint32_t maskLow, uint32_t maskHigh, path_room_test roomTest,
                          int32_t flag) const = 0;
    // The mask test alone, used by the cell search.
    virtual bool can_pass_masks(uint32_t maskLow, uint32_t maskHigh) const = 0;

protected:
    ~cpath_portal_owner() = default;
};

// Every bit set in the unit's masks must also be set in the passage's; zero masks always pass.
inline bool path_masks_fit(uint32_t ownLow, uint32_t ownHigh, uint32_t maskLow, uint32_t maskHigh) {
    return (ownLow & maskLow) == maskLow && (ownHigh & maskHigh) == maskHigh;
}

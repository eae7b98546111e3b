// Teleporters: construction and pass tests.
#include "cpath_teleporter.h"

// Stores the ends as given; cpathmap::add_teleporter has already refused cells off the grid.
cpath_teleporter::cpath_teleporter(uint32_t owner, path_cell endA, path_cell endB, uint32_t maskLow,
                                   uint32_t maskHigh, int32_t timeValue)
    : owner_(owner), endA_(endA), endB_(endB), maskLow_(maskLow), maskHigh_(maskHigh), timeValue_(timeValue) {
}

bool cpath_teleporter::can_pass(uint32_t maskLow, uint32_t maskHigh, path_room_test roomTest,
                                int32_t flag) const {
    // Masks go first, so the room callback never runs for a unit they refuse.
    return can_pass_masks(maskLow, maskHigh) && owner_has_room(roomTest, owner_, flag);
}

bool cpath_teleporter::can_pass_masks(uint32_t maskLow, uint32_t maskHigh) const {
    // The passage's masks come first: own 3 admits unit mask 1, but swapped it would be refused.
    return path_masks_fit(maskLow_, maskHigh_, maskLow, maskHigh);
}

// Merging of queued path-map changes.
#include "GPathMapChange.h"

#include "cpath_lift.h"

#include <algorithm>

void GPathMapChange::cancel_additions(uint32_t owner, uint64_t bound) {
    const auto range = lift_additions.equal_range(owner);
    for (auto it = range.first; it != range.second;) {
        // An empty entry goes whatever the bound; with bound 10, serial 9 is erased and serial 10
        // stays.
        if (!it->second || it->second->serial() < bound)
            it = lift_additions.erase(it);
        else
            ++it;
    }
}

void GPathMapChange::absorb_later(const GPathMapChange& later) {
    area = {std::min(area.min_x, later.area.min_x), std::min(area.min_y, later.area.min_y),
            std::max(area.max_x, later.area.max_x), std::max(area.max_y, later.area.max_y)};
    for (uint32_t owner : later.lift_removals) {
        const uint64_t bound = later.removal_bound(owner);
        cancel_additions(owner, bound);
        // If both changes remove the owner, the larger bound wins: 5 here and 9 later leave 9.
        add_removal(owner, bound);
    }
    // Must follow the loop, or an unbounded removal in the later change would erase that change's
    // own lifts.
    lift_additions.insert(later.lift_additions.begin(), later.lift_additions.end());
}

// Formation slots: points turned to the facing, then swapped to a fixpoint.
#include "creatures/formation_slots.h"

#include <cmath>
#include <utility>

namespace {

float distance(const path_location& slot, const path_location& position) {
    return std::hypot(slot.x - position.x, slot.y - position.y);
}

} // namespace

void cset_formation::assign_members(const path_location& destination, const std::vector<path_element>& leader,
                                    std::vector<formation_member>& members) {
    path_point2 f = facing;
    if (f.x == 0.0f && f.y == 0.0f) f = path_end_direction(leader);
    for (formation_member& m : members) {
        const path_point2 p = *next_point++;
        m.lane_key = extent.y != 0.0f ? (p.y - bounds_min.y) / extent.y : 0.0f;
        m.point = p;
        m.slot = {destination.x - p.x * f.x - p.y * f.y, destination.y - p.x * f.y + p.y * f.x,
                  destination.level};
        m.distance = distance(m.slot, m.position);
    }
    // Swap while a swap shortens the two walks together; every swap starts the pass over. Each swap
    // lowers the total by a positive amount over finitely many assignments, so this ends.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t a = 0; a < members.size() && !swapped; ++a)
            for (size_t b = 0; b < members.size() && !swapped; ++b) {
                formation_member& ma = members[a];
                formation_member& mb = members[b];
                const float da = distance(mb.slot, ma.position), db = distance(ma.slot, mb.position);
                if (!(da + db < ma.distance + mb.distance)) continue;
                std::swap(ma.slot, mb.slot);
                ma.distance = da;
                mb.distance = db;
                swapped = true;
            }
    }
    // One pass that evens out two walks whose total stays within a quarter unit.
    for (formation_member& ma : members)
        for (formation_member& mb : members) {
            const float da = distance(mb.slot, ma.position), db = distance(ma.slot, mb.position);
            if (std::abs(da + db - ma.distance - mb.distance) < 0.25f &&
                std::abs(da - db) < ma.distance - mb.distance) {
                std::swap(ma.slot, mb.slot);
                ma.distance = da;
                mb.distance = db;
            }
        }
}

// Formation slots: points turned to the facing, then swapped to a fixpoint.
#include "creatures/formation_slots.h"

#include "creatures/slot_walk_table.h"

void cset_formation::assign_members(const path_location& destination, const std::vector<path_element>& leader,
                                    std::vector<formation_member>& members) {
    path_point2 f = facing;
    if (f.x == 0.0f && f.y == 0.0f) f = path_end_direction(leader);
    const size_t n = members.size();
    // One table per thread, kept between moves: a move allocates nothing once it fits.
    thread_local slot_walk_table table;
    table.reset(n);
    thread_local std::vector<path_location> slots;
    slots.resize(n);
    for (size_t i = 0; i < n; ++i) {
        formation_member& m = members[i];
        const path_point2 p = *next_point++;
        m.lane_key = extent.y != 0.0f ? (p.y - bounds_min.y) / extent.y : 0.0f;
        m.point = p;
        slots[i] = {destination.x - p.x * f.x - p.y * f.y, destination.y - p.x * f.y + p.y * f.x,
                    destination.level};
        table.set_member(i, m.position.x, m.position.y, slots[i].x, slots[i].y);
    }
    table.fill();
    table.swap_to_fixpoint();
    table.balance();
    for (size_t i = 0; i < n; ++i) {
        members[i].slot = slots[table.slot_of(i)];
        members[i].distance = table.walk(i);
    }
    table.trim();
}

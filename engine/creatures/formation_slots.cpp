// Formation slots: points turned to the facing, then swapped to a fixpoint.
#include "creatures/formation_slots.h"

#include "creatures/slot_swap_lanes.h"

#include <algorithm>

namespace {

// Rows whose first partner is past the end have none.
size_t first_wanting_row(const std::vector<uint32_t>& partner, size_t n) {
    for (size_t a = 0; a < n; ++a)
        if (partner[a] < n) return a;
    return n;
}

} // namespace

void cset_formation::assign_members(const path_location& destination, const std::vector<path_element>& leader,
                                    std::vector<formation_member>& members) {
    path_point2 f = facing;
    if (f.x == 0.0f && f.y == 0.0f) f = path_end_direction(leader);
    const size_t n = members.size();
    // One set of columns per thread, kept between moves: a move allocates nothing once they fit.
    thread_local slot_swap_lanes lanes;
    lanes.reset(n);
    thread_local std::vector<path_location> slots;
    slots.resize(n);
    for (size_t i = 0; i < n; ++i) {
        formation_member& m = members[i];
        const path_point2 p = *next_point++;
        m.lane_key = extent.y != 0.0f ? (p.y - bounds_min.y) / extent.y : 0.0f;
        m.point = p;
        slots[i] = {destination.x - p.x * f.x - p.y * f.y, destination.y - p.x * f.y + p.y * f.x,
                    destination.level};
        lanes.set_member(i, m.position.x, m.position.y, slots[i].x, slots[i].y);
    }
    lanes.fill();
    // Swap while a swap shortens the two walks together; every swap is the first such pair (a outer, b
    // inner) of a full pass over the pairs. The pair test is symmetric (it adds the same two walks
    // either way round), so that pair is (a, partner[a]) for the first row a whose first wanting
    // partner after it, partner[a], exists: an earlier pair with b < a would make row b come first.
    // A swap of A and B (A < B) changes only the pairs that hold A or B, so only these partners can
    // change: rows before A may now want A or B (they wanted none before), rows between A and B may
    // gain or lose B, and rows A and B are asked again; rows after B ask neither. The swaps are thus
    // the same, in the same order, as with full passes. Each swap lowers the total by a positive
    // amount over finitely many assignments, so this ends.
    thread_local std::vector<uint32_t> partner;
    partner.assign(n, static_cast<uint32_t>(n));
    for (size_t a = 0; a < n; ++a)
        partner[a] = static_cast<uint32_t>(lanes.first_wanting(a, a + 1));
    for (size_t a = first_wanting_row(partner, n); a < n; a = first_wanting_row(partner, n)) {
        const size_t b = partner[a];
        lanes.swap(a, b);
        const auto none = static_cast<uint32_t>(n);
        std::fill(partner.begin(), partner.begin() + static_cast<ptrdiff_t>(a), none);
        lanes.each_wanting(a, 0, a, [&](size_t row) { partner[row] = static_cast<uint32_t>(a); });
        for (size_t row = a + 1; row < b; ++row)
            if (partner[row] == b && !lanes.wants(row, b))
                partner[row] = static_cast<uint32_t>(lanes.first_wanting(row, b + 1));
        lanes.each_wanting(b, 0, b, [&](size_t row) {
            if (row != a && partner[row] > b) partner[row] = static_cast<uint32_t>(b);
        });
        partner[a] = static_cast<uint32_t>(lanes.first_wanting(a, a + 1));
        partner[b] = static_cast<uint32_t>(lanes.first_wanting(b, b + 1));
    }
    lanes.balance();
    for (size_t i = 0; i < n; ++i) {
        members[i].slot = slots[lanes.slot_of(i)];
        members[i].distance = lanes.walk(i);
    }
}

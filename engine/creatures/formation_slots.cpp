// Formation slots: points turned to the facing, then swapped to a fixpoint.
#include "creatures/formation_slots.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Square root of the squares rather than libm's hypot, whose last bit may differ between libraries:
// peers must agree on every swap.
float distance(const path_location& slot, const path_location& position) {
    const float dx = slot.x - position.x, dy = slot.y - position.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

void cset_formation::assign_members(const path_location& destination, const std::vector<path_element>& leader,
                                    std::vector<formation_member>& members) {
    path_point2 f = facing;
    if (f.x == 0.0f && f.y == 0.0f) f = path_end_direction(leader);
    const size_t n = members.size();
    std::vector<path_location> slots(n);
    for (size_t i = 0; i < n; ++i) {
        formation_member& m = members[i];
        const path_point2 p = *next_point++;
        m.lane_key = extent.y != 0.0f ? (p.y - bounds_min.y) / extent.y : 0.0f;
        m.point = p;
        slots[i] = {destination.x - p.x * f.x - p.y * f.y, destination.y - p.x * f.y + p.y * f.x,
                    destination.level};
    }
    // Slots only change hands, so every member's distance to every slot is worked out once, by
    // member (`to`) and by slot (`from`): a's row of pair tests then reads a's own row and the
    // column of a's slot, both in order, instead of one value from every member's row.
    std::vector<float> to(n * n), from(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t s = 0; s < n; ++s)
            to[i * n + s] = distance(slots[s], members[i].position);
    for (size_t s = 0; s < n; ++s)
        for (size_t i = 0; i < n; ++i)
            from[s * n + i] = to[i * n + s];
    std::vector<size_t> slotOf(n);
    std::vector<float> walk(n);
    for (size_t i = 0; i < n; ++i) {
        slotOf[i] = i;
        walk[i] = to[i * n + i];
    }
    const auto swap = [&](size_t a, size_t b, float da, float db) {
        std::swap(slotOf[a], slotOf[b]);
        walk[a] = da;
        walk[b] = db;
    };
    const auto improves = [&](size_t a, size_t b) {
        return to[a * n + slotOf[b]] + from[slotOf[a] * n + b] < walk[a] + walk[b];
    };
    // The first b of a's row whose swap with a shortens the two walks together, or n.
    const auto firstImproving = [&](size_t a) {
        const float* mine = to.data() + a * n;
        const float* theirs = from.data() + slotOf[a] * n;
        const float wa = walk[a];
        for (size_t b = 0; b < n; ++b)
            if (mine[slotOf[b]] + theirs[b] < wa + walk[b]) return b;
        return n;
    };
    // Swap while a swap shortens the two walks together; every swap starts the pass over from the
    // first pair (a outer, b inner). A pass that starts over finds the rows before the last swap's row
    // wanting again, except in pairs with a member that swapped since they were asked: only those
    // pairs are asked there, so the swaps are the same, in the same order, as with full passes. Each
    // swap lowers the total by a positive amount over finitely many assignments, so this ends.
    size_t firstFullRow = 0;
    std::vector<size_t> swappedSince;
    std::vector<char> hasSwapped(n, 0);
    for (;;) {
        size_t foundA = n, foundB = n;
        for (size_t a = 0; a < firstFullRow && foundA == n; ++a) {
            if (hasSwapped[a]) {
                if (const size_t b = firstImproving(a); b < n) foundA = a, foundB = b;
            } else {
                for (size_t k = 0; k < swappedSince.size() && foundA == n; ++k)
                    if (improves(a, swappedSince[k])) foundA = a, foundB = swappedSince[k];
            }
        }
        const bool inFullRows = foundA == n;
        for (size_t a = firstFullRow; a < n && foundA == n; ++a)
            if (const size_t b = firstImproving(a); b < n) foundA = a, foundB = b;
        if (foundA == n) break;
        swap(foundA, foundB, to[foundA * n + slotOf[foundB]], from[slotOf[foundA] * n + foundB]);
        // Found among the full rows, every pair before it was asked since the last swap.
        if (inFullRows) {
            for (size_t m : swappedSince)
                hasSwapped[m] = 0;
            swappedSince.clear();
        }
        for (size_t m : {foundA, foundB})
            if (!hasSwapped[m]) {
                hasSwapped[m] = 1;
                swappedSince.insert(std::upper_bound(swappedSince.begin(), swappedSince.end(), m), m);
            }
        firstFullRow = foundA;
    }
    // One pass that evens out two walks whose total stays within a quarter unit.
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            const float da = to[a * n + slotOf[b]], db = from[slotOf[a] * n + b];
            if (std::abs(da + db - walk[a] - walk[b]) < 0.25f && std::abs(da - db) < walk[a] - walk[b])
                swap(a, b, da, db);
        }
    for (size_t i = 0; i < n; ++i) {
        members[i].slot = slots[slotOf[i]];
        members[i].distance = walk[i];
    }
}

// The formation walk table's swaps of more than 64 members sixteen members at a time, for processors
// with 512-bit registers and mask registers; the table picks them at run time. A pair test needs x's
// walks to the slots of a group's members and their walks to x's slot. The second is a row of the
// copy by slot; the first, read from x's row, had to be picked from a window of the row or gathered
// slot by slot, so it is worked out instead, a square root per lane, from the places of the members'
// slots kept beside them. Each lane makes the same sums, products and square root as the table's fills
// and the same comparisons as the four- and eight-lane code, so every walk has the same bits and every
// swap is the same, in the same order; only the copy by slot is filled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slot_walk_direct {

// Runs where slot_walk_sixteen::available() holds: the same registers.

// The places of one move, padded to whole groups of sixteen: member m stands at (px[m], py[m]) and
// holds slot slotOf[m] at (sx[slot], sy[slot]) with walk[m] to it (minus infinity and slot 0 past the
// members), and bySlot[slot * stride + member] is the member's walk to the slot. mx and my hold the
// places of the members' slots, worked out here from slotOf; slotOf and walk are changed by the swaps.
struct places {
    const float* px;
    const float* py;
    const float* sx;
    const float* sy;
    float* mx;
    float* my;
    uint32_t* slotOf;
    float* walk;
    size_t n;
    size_t stride;
    const float* bySlot;
};

// Fills bySlot (stride by stride walks), sixteen members at a time.
void fill_by_slot(const places& p, float* bySlot);

// Each member's walk to its own slot, into walk (the padding is left as it is).
void own_walks(const places& p);

// The swaps to the fixpoint (see slot_walk_table::swap_to_fixpoint); partner holds stride entries.
void swap_to_fixpoint(const places& p, uint32_t* partner);

// The balancing pass (see slot_walk_table::balance).
void balance(const places& p);

} // namespace slot_walk_direct

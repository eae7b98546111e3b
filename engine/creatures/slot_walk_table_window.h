// The formation walk table's swaps sixteen members at a time for moves of more than 64 members, for
// processors with 512-bit registers and mask registers; the table picks them at run time. After a
// block move most members hold a slot near their own number, so a group's walks at its members'
// slots come from a window of 64 walks around the group, picked with two two-register permutes; a
// group holding a slot outside its window gathers them instead. Every lane makes the same sums and
// comparisons as the four- and eight-lane code, so every swap is the same, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slot_walk_window {

// Runs where slot_walk_sixteen::available() holds: the same registers.

// The fewest slots a table needs for it: a window's 64 walks lie inside every row.
constexpr size_t least_stride = 64;

// The tables as slot_walk_table keeps them: byMember[member * stride + slot] and
// bySlot[slot * stride + member] are the walks, slotOf and walk the members' slots and walks, padded to
// whole groups of sixteen (stride is a multiple of 16 and at least least_stride; walks of minus infinity
// and slot 0 past n), and changed by the swaps.

// The swaps to the fixpoint (see slot_walk_table::swap_to_fixpoint); partner holds stride entries.
void swap_to_fixpoint(const float* byMember, const float* bySlot, size_t stride, uint32_t* slotOf,
                      float* walk, size_t n, uint32_t* partner);

// The balancing pass (see slot_walk_table::balance).
void balance(const float* byMember, const float* bySlot, size_t stride, uint32_t* slotOf, float* walk,
             size_t n);

} // namespace slot_walk_window

// The formation walk table's walks sixteen slots at a time and its swaps of up to 64 members sixteen
// members at a time, for processors with 512-bit registers and mask registers; the table picks them at
// run time. Every lane makes the same sums and comparisons as the four- and eight-lane code, so every
// swap is the same, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slot_walk_sixteen {

// Whether this processor runs the sixteen-lane form.
bool available();

// The most members the sixteen-lane form takes: each of their rows fits in four registers.
constexpr size_t most_members = 64;

// The walks from every member i to every slot s, at byMember[i * stride + s] and bySlot[s * stride + i],
// sixteen slots at a time (the square roots take half as long as eight at a time) for a stride of any
// multiple of 16; each lane rounds as the four- and eight-lane fills do, so the table holds the same bits.
void fill_tables(const float* px, const float* py, const float* sx, const float* sy, size_t stride,
                 float* byMember, float* bySlot);

// The tables as slot_walk_table keeps them: byMember[member * stride + slot] and
// bySlot[slot * stride + member] are the walks, slotOf and walk the members' slots and walks, padded to
// whole groups of sixteen (stride is a multiple of 16 and at most most_members; walks of minus infinity
// and slot 0 past n), and changed by the swaps.

// The swaps to the fixpoint (see slot_walk_table::swap_to_fixpoint); partner holds stride entries.
void swap_to_fixpoint(const float* byMember, const float* bySlot, size_t stride, uint32_t* slotOf, float* walk,
                      size_t n, uint32_t* partner);

// The balancing pass (see slot_walk_table::balance).
void balance(const float* byMember, const float* bySlot, size_t stride, uint32_t* slotOf, float* walk, size_t n);

} // namespace slot_walk_sixteen

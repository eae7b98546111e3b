// The formation walk table's rows and pair tests eight slots or members at a time, for processors with
// 256-bit registers; the table picks them at run time. Every lane rounds the same subtraction,
// products, sum and square root as the four-lane code, so the table holds the same bits, and makes
// the same sums and comparisons in its tests, so every swap is the same either way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slot_walk_wide {

// Whether this processor runs the eight-lane form.
bool available();

// The walks from every member i to every slot s, at byMember[i * stride + s] and bySlot[s * stride + i];
// stride is a multiple of 8.
void fill_tables(const float* px, const float* py, const float* sx, const float* sy, size_t stride,
                 float* byMember, float* bySlot);

// The first m in [from, n) with mine[m] + theirs[m] < walkX + walk[m], or n: the swap test of a
// member whose walks to the others' slots (mine) and the others' walks to its slot (theirs) lie in
// rows. The arrays hold whole groups of eight past n.
size_t first_wanting_in_rows(const float* mine, const float* theirs, const float* walk, float walkX,
                             size_t from, size_t n);

// The same test with x's walks by slot in `row`, read at each member's slot.
size_t first_wanting(const float* row, const uint32_t* slotOf, const float* theirs, const float* walk,
                     float walkX, size_t from, size_t n);

// After a swap of members a and b (a < b), which rows before a want none of: each of those rows gets
// partner a where it wants to swap with a, else b where it wants b, else n. Returns the first of them
// that has a partner, or a.
size_t partners_before(const float* byMember, const float* bySlot, size_t stride, const uint32_t* slotOf,
                       const float* walk, size_t a, size_t b, size_t n, uint32_t* partner);

// The balancing pass (see slot_walk_table::balance) on the table's rows: byMember[member * stride + slot]
// and bySlot[slot * stride + member] are the walks, slotOf and walk the members' slots and walks,
// padded to whole groups of eight (walks of minus infinity past n), and changed by its swaps.
void balance(const float* byMember, const float* bySlot, size_t stride, uint32_t* slotOf, float* walk,
             size_t n);

} // namespace slot_walk_wide

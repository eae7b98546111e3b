// The walk table's walks sixteen slots at a time and its swaps sixteen members at a time, compiled for
// 512-bit registers and called only where the processor has them. A test's lanes end in a mask
// register: no lane packing, no branch per lane.
#include "creatures/slot_walk_table_sixteen.h"

#include "creatures/slot_walk_partner_lanes.h"
#include "creatures/slot_walk_transpose.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <utility>

// Every function here that touches a 512-bit register.
#define SIXTEEN_LANES __attribute__((target("avx512f")))
// The scans, inlined where their rows stay in registers.
#define SIXTEEN_LANES_INLINE inline __attribute__((target("avx512f"), always_inline))

namespace slot_walk_sixteen {

bool available() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

namespace {

// A member's walks by slot, up to 64 slots, held in four registers: at(slots) picks lane k's walk to
// slot k of `slots` with two two-register permutes (slot bit 5 chooses between them). A row is read
// this way many times while it stays in registers; read from memory lane by lane (or gathered) the
// tests took longer than eight at a time, so longer rows stay with the eight-lane code.
struct row_in_registers {
    __m512 low0, low1, high0, high1;

    SIXTEEN_LANES row_in_registers(const float* row, size_t stride)
        : low0(_mm512_loadu_ps(row)), low1(stride > 16 ? _mm512_loadu_ps(row + 16) : _mm512_setzero_ps()),
          high0(stride > 32 ? _mm512_loadu_ps(row + 32) : _mm512_setzero_ps()),
          high1(stride > 48 ? _mm512_loadu_ps(row + 48) : _mm512_setzero_ps()) {}

    SIXTEEN_LANES __m512 at(__m512i slots) const {
        const __m512 low = _mm512_permutex2var_ps(low0, slots, low1);
        const __m512 high = _mm512_permutex2var_ps(high0, slots, high1);
        return _mm512_mask_blend_ps(_mm512_test_epi32_mask(slots, _mm512_set1_epi32(32)), low, high);
    }
};

// x's walks to the slots of members base + k: its row of the table read in member order (before the
// first swap every member holds its own slot) or at each member's slot.
struct walks_in_member_order {
    const float* row;

    SIXTEEN_LANES __m512 operator()(size_t base) const { return _mm512_loadu_ps(row + base); }
};

struct walks_at_slots {
    const row_in_registers& row;
    const uint32_t* slotOf;

    SIXTEEN_LANES __m512 operator()(size_t base) const { return row.at(_mm512_loadu_si512(slotOf + base)); }
};

// The bits of members `from` on in a mask with one bit per member.
uint64_t members_from(size_t from) {
    return from >= 64 ? 0 : ~uint64_t{0} << from;
}

// The lowest member in `members`, or n.
size_t first_of(uint64_t members, size_t n) {
    return members != 0 ? static_cast<size_t>(__builtin_ctzll(members)) : n;
}

// The scans test every group from `from`'s to the row's end and keep the answers as one bit per member;
// the first is picked once at the end, so no group waits for the one before it.

// Bit m from `from` on: whether m wants to swap with member x, mine[m] + theirs[m] < walkX + walk[m],
// where `mine` gives x's walks to the others' slots and `theirs` the others' walks to x's slot. Lanes
// past the members have a walk of minus infinity: the test fails there.
template <class Mine>
SIXTEEN_LANES_INLINE uint64_t wanting(const Mine& mine, const float* theirs, const float* walk, float walkX,
                                      size_t from, size_t stride) {
    const __m512 x = _mm512_set1_ps(walkX);
    uint64_t members = 0;
    for (size_t base = from & ~size_t{15}; base < stride; base += 16) {
        const __m512 now = _mm512_add_ps(x, _mm512_loadu_ps(walk + base));
        const __m512 swapped = _mm512_add_ps(mine(base), _mm512_loadu_ps(theirs + base));
        members |= uint64_t{_mm512_cmp_ps_mask(swapped, now, _CMP_LT_OS)} << base;
    }
    return members & members_from(from);
}

// The tables of one move: each member's walks by slot (byMember[member * stride + slot]) and by slot
// (bySlot), the slot of each member and its walk there.
struct tables {
    const float* byMember;
    const float* bySlot;
    size_t stride;
    uint32_t* slotOf;
    float* walk;
    size_t n;

    const float* row(size_t member) const { return byMember + member * stride; }
    const float* to_slot_of(size_t member) const { return bySlot + slotOf[member] * stride; }

    void swap(size_t a, size_t b) const {
        const float walkA = row(a)[slotOf[b]], walkB = row(b)[slotOf[a]];
        std::swap(slotOf[a], slotOf[b]);
        walk[a] = walkA;
        walk[b] = walkB;
    }

    // The first m from `from` on that wants to swap with x, whose row `walks` holds, or n.
    SIXTEEN_LANES_INLINE size_t first_wanting(const row_in_registers& walks, size_t x, size_t from) const {
        return first_of(wanting(walks_at_slots{walks, slotOf}, to_slot_of(x), walk, walk[x], from, stride),
                        n);
    }
};

// After a swap of a and b (a < b) the rows before a, which wanted none, get partner a where they want
// a, else b where they want b, else none; returns the first of them with a partner, or a.
SIXTEEN_LANES size_t partners_before(const tables& t, const row_in_registers& rowA,
                                     const row_in_registers& rowB, size_t a, size_t b, uint32_t* partner) {
    const float* toA = t.to_slot_of(a);
    const float* toB = t.to_slot_of(b);
    const __m512 walkA = _mm512_set1_ps(t.walk[a]), walkB = _mm512_set1_ps(t.walk[b]);
    const __m512i partnerA = _mm512_set1_epi32(static_cast<int>(a));
    const __m512i partnerB = _mm512_set1_epi32(static_cast<int>(b));
    const __m512i noPartner = _mm512_set1_epi32(static_cast<int>(t.n));
    uint64_t wanted = 0;
    for (size_t base = 0; base < a; base += 16) {
        const __m512i slots = _mm512_loadu_si512(t.slotOf + base);
        const __m512 walks = _mm512_loadu_ps(t.walk + base);
        const __mmask16 wantA = _mm512_cmp_ps_mask(_mm512_add_ps(rowA.at(slots), _mm512_loadu_ps(toA + base)),
                                                   _mm512_add_ps(walkA, walks), _CMP_LT_OS);
        const __mmask16 wantB = _mm512_cmp_ps_mask(_mm512_add_ps(rowB.at(slots), _mm512_loadu_ps(toB + base)),
                                                   _mm512_add_ps(walkB, walks), _CMP_LT_OS);
        const __m512i partners =
            _mm512_mask_blend_epi32(wantA, _mm512_mask_blend_epi32(wantB, noPartner, partnerB), partnerA);
        const auto rows = static_cast<__mmask16>(~members_from(a - base));
        _mm512_mask_storeu_epi32(partner + base, rows, partners);
        wanted |= uint64_t{static_cast<__mmask16>(wantA | wantB)} << base;
    }
    return first_of(wanted & ~members_from(a), a);
}

// The rows between a and b after their swap: partner b where they want b and had a later one, asked
// again past b where b was their partner and is no longer wanted.
SIXTEEN_LANES void partners_between(const tables& t, const row_in_registers& rowB, size_t a, size_t b,
                                    uint32_t* partner) {
    const float* toB = t.to_slot_of(b);
    const __m512 walkB = _mm512_set1_ps(t.walk[b]);
    const __m512i partnerB = _mm512_set1_epi32(static_cast<int>(b));
    const uint64_t between = members_from(a + 1) & ~members_from(b);
    for (size_t base = (a + 1) & ~size_t{15}; base < b; base += 16) {
        const auto rows = static_cast<__mmask16>(between >> base);
        const __m512i slots = _mm512_loadu_si512(t.slotOf + base);
        const __mmask16 wantB =
            _mm512_mask_cmp_ps_mask(rows, _mm512_add_ps(rowB.at(slots), _mm512_loadu_ps(toB + base)),
                                    _mm512_add_ps(walkB, _mm512_loadu_ps(t.walk + base)), _CMP_LT_OS);
        slot_walk_partner_lanes::take_b_or_ask_again(
            partner, base, rows, wantB, partnerB, [&](size_t row) SIXTEEN_LANES {
                return t.first_wanting(row_in_registers(t.row(row), t.stride), row, b + 1);
            });
    }
}

// The first row from `from` on with a partner, or n (the entries past n hold none).
SIXTEEN_LANES size_t first_with_partner(const uint32_t* partner, size_t from, size_t n, size_t stride) {
    const __m512i noPartner = _mm512_set1_epi32(static_cast<int>(n));
    uint64_t rows = 0;
    for (size_t base = from & ~size_t{15}; base < stride; base += 16)
        rows |= uint64_t{_mm512_cmpneq_epi32_mask(_mm512_loadu_si512(partner + base), noPartner)} << base;
    return first_of(rows & members_from(from), n);
}

SIXTEEN_LANES void swaps(const tables& t, uint32_t* partner) {
    const size_t n = t.n;
    for (size_t a = 0; a < n; ++a)
        partner[a] =
            static_cast<uint32_t>(first_of(wanting(walks_in_member_order{t.row(a)}, t.bySlot + a * t.stride,
                                                   t.walk, t.walk[a], a + 1, t.stride),
                                           n));
    for (size_t p = n; p < t.stride; ++p)
        partner[p] = static_cast<uint32_t>(n);
    for (size_t from = 0;;) {
        const size_t a = first_with_partner(partner, from, n, t.stride);
        if (a >= n) break;
        const size_t b = partner[a];
        t.swap(a, b);
        const row_in_registers rowA(t.row(a), t.stride), rowB(t.row(b), t.stride);
        from = partners_before(t, rowA, rowB, a, b, partner);
        partners_between(t, rowB, a, b, partner);
        partner[a] = static_cast<uint32_t>(t.first_wanting(rowA, a, a + 1));
        partner[b] = static_cast<uint32_t>(t.first_wanting(rowB, b, b + 1));
    }
}

// The members' slots and walks as a row's scan of the balancing pass starts, up to 64 members in Groups
// registers of each (group k holds members 16k to 16k + 15). Row a's swaps change only a's and its
// partner's, and each scan after a swap asks only members past the partner, so the registers hold for
// the whole row and the scans after a swap do not wait for its stores. The one lane they may hold
// stale is a's own (after a partner before a), and a's test against itself fails either way: the
// spread |w - x| is never below x - w.
template <size_t Groups> struct slots_in_registers {
    __m512i slots[Groups];
    __m512 walks[Groups];

    SIXTEEN_LANES explicit slots_in_registers(const tables& t) {
        // Unrolled whole, as in `evening`: as a loop the compiler keeps the groups on the stack.
#pragma GCC unroll 4
        for (size_t k = 0; k < Groups; ++k) {
            slots[k] = _mm512_loadu_si512(t.slotOf + 16 * k);
            walks[k] = _mm512_loadu_ps(t.walk + 16 * k);
        }
    }
};

// Bit b from `from` on: whether b's swap with member a keeps the two walks' total within a quarter
// unit and evens them out; toA holds the walks to a's slot by member. Lanes past the members have a
// walk of minus infinity: their total is infinite and fails.
template <size_t Groups>
SIXTEEN_LANES_INLINE uint64_t evening(const row_in_registers& row, const float* toA,
                                      const slots_in_registers<Groups>& members, float walkA, size_t from) {
    const __m512 a = _mm512_set1_ps(walkA), quarter = _mm512_set1_ps(0.25f);
    uint64_t even = 0;
    // Unrolled whole, so the members' groups stay in registers and a's walks at their slots are worked
    // out once per row, not once per scan.
#pragma GCC unroll 4
    for (size_t k = 0; k < Groups; ++k) {
        const __m512 walkB = members.walks[k];
        const __m512 mine = row.at(members.slots[k]);
        const __m512 theirs = _mm512_loadu_ps(toA + 16 * k);
        const __m512 total = _mm512_sub_ps(_mm512_sub_ps(_mm512_add_ps(mine, theirs), a), walkB);
        const __m512 spread = _mm512_abs_ps(_mm512_sub_ps(mine, theirs));
        const __mmask16 close = _mm512_cmp_ps_mask(_mm512_abs_ps(total), quarter, _CMP_LT_OS);
        even |= uint64_t{_mm512_mask_cmp_ps_mask(close, spread, _mm512_sub_ps(a, walkB), _CMP_LT_OS)}
                << (16 * k);
    }
    return even & members_from(from);
}

template <size_t Groups> SIXTEEN_LANES void balance_rows(const tables& t) {
    constexpr size_t stride = 16 * Groups;
    for (size_t a = 0; a < t.n; ++a) {
        const float* rowA = t.byMember + a * stride;
        const row_in_registers row(rowA, stride);
        const slots_in_registers<Groups> members(t);
        // a's slot and walk stay in registers through its swaps: the next scan does not wait on their
        // stores.
        uint32_t slotA = t.slotOf[a];
        float walkA = t.walk[a];
        for (size_t b = first_of(evening(row, t.bySlot + slotA * stride, members, walkA, 0), t.n); b < t.n;
             b = first_of(evening(row, t.bySlot + slotA * stride, members, walkA, b + 1), t.n)) {
            // The swap: each takes the other's slot and its walk there.
            const uint32_t slotB = t.slotOf[b];
            t.slotOf[b] = slotA;
            t.walk[b] = t.byMember[b * stride + slotA];
            slotA = slotB;
            walkA = rowA[slotB];
            t.slotOf[a] = slotA;
            t.walk[a] = walkA;
        }
    }
}

} // namespace

// Eight members by sixteen slots at a time: the rows go to byMember, each half's transpose to bySlot.
SIXTEEN_LANES void fill_tables(const float* px, const float* py, const float* sx, const float* sy,
                               size_t stride, float* byMember, float* bySlot) {
    for (size_t i = 0; i < stride; i += 8)
        for (size_t s = 0; s < stride; s += 16) {
            const __m512 slotX = _mm512_loadu_ps(sx + s), slotY = _mm512_loadu_ps(sy + s);
            __m256 low[8], high[8];
            // Unrolled whole, so the halves stay in registers for the transposes.
#pragma GCC unroll 8
            for (size_t k = 0; k < 8; ++k) {
                const __m512 dx = _mm512_sub_ps(slotX, _mm512_set1_ps(px[i + k]));
                const __m512 dy = _mm512_sub_ps(slotY, _mm512_set1_ps(py[i + k]));
                // (The zero-masked forms with every lane set: gcc warns of the plain ones' undefined source.)
                const __m512 r =
                    _mm512_maskz_sqrt_ps(0xffff, _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)));
                _mm512_storeu_ps(byMember + (i + k) * stride + s, r);
                low[k] = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xff, _mm512_castps_pd(r), 0));
                high[k] = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xff, _mm512_castps_pd(r), 1));
            }
            slot_walk_transpose::transpose(low);
            slot_walk_transpose::transpose(high);
#pragma GCC unroll 8
            for (size_t k = 0; k < 8; ++k) {
                _mm256_storeu_ps(bySlot + (s + k) * stride + i, low[k]);
                _mm256_storeu_ps(bySlot + (s + 8 + k) * stride + i, high[k]);
            }
        }
}

SIXTEEN_LANES void swap_to_fixpoint(const float* byMember, const float* bySlot, size_t stride,
                                    uint32_t* slotOf, float* walk, size_t n, uint32_t* partner) {
    swaps({byMember, bySlot, stride, slotOf, walk, n}, partner);
}

SIXTEEN_LANES void balance(const float* byMember, const float* bySlot, size_t stride, uint32_t* slotOf,
                           float* walk, size_t n) {
    const tables t{byMember, bySlot, stride, slotOf, walk, n};
    switch (stride / 16) {
    case 1:
        balance_rows<1>(t);
        break;
    case 2:
        balance_rows<2>(t);
        break;
    case 3:
        balance_rows<3>(t);
        break;
    default:
        balance_rows<4>(t);
        break;
    }
}

} // namespace slot_walk_sixteen

#else

namespace slot_walk_sixteen {

bool available() {
    return false;
}
void fill_tables(const float*, const float*, const float*, const float*, size_t, float*, float*) {}
void swap_to_fixpoint(const float*, const float*, size_t, uint32_t*, float*, size_t, uint32_t*) {}
void balance(const float*, const float*, size_t, uint32_t*, float*, size_t) {}

} // namespace slot_walk_sixteen

#endif

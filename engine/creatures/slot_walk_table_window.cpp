// The walk table's swaps sixteen members at a time for more than 64 members, compiled for 512-bit
// registers and called only where the processor has them. A scan stops at the first group with an
// answer: its rows are too long to test whole each time.
#include "creatures/slot_walk_table_window.h"
#include "creatures/slot_walk_tables.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <algorithm>
#include <utility>

// Every function here that touches a 512-bit register.
#define WINDOW_LANES __attribute__((target("avx512f")))
// The reads and tests of one group, inlined into the scans.
#define WINDOW_LANES_INLINE inline __attribute__((target("avx512f"), always_inline))

namespace slot_walk_window {

namespace {

// The lanes of a group from `from` on.
__mmask16 lanes_from(size_t from, size_t base) {
    return from <= base        ? __mmask16{0xffff}
           : from >= base + 16 ? __mmask16{0}
                               : static_cast<__mmask16>(0xffffu << (from - base));
}

// The lanes of a group before `end`.
__mmask16 lanes_before(size_t end, size_t base) {
    return static_cast<__mmask16>(~lanes_from(end, base));
}

// The slots of the members of group `base`, and where they lie in the group's window: the 64 slots from
// 24 before the group (kept inside the row). `inside` tells whether every member's slot lies there.
struct group_slots {
    __m512i slots;
    __m512i at;
    size_t window;
    bool inside;
};

WINDOW_LANES_INLINE group_slots slots_of(const uint32_t* slotOf, size_t base, size_t n, size_t stride) {
    group_slots g;
    g.slots = _mm512_loadu_si512(slotOf + base);
    g.window = std::min(base < 24 ? size_t{0} : base - 24, stride - 64);
    g.at = _mm512_sub_epi32(g.slots, _mm512_set1_epi32(static_cast<int>(g.window)));
    // Lanes past the members hold slot 0, which may lie outside; their tests fail whatever they read.
    const __mmask16 members = lanes_before(n, base);
    g.inside = _mm512_mask_cmplt_epu32_mask(members, g.at, _mm512_set1_epi32(64)) == members;
    return g;
}

// Lane k: the walk in `row` to the slot of member base + k.
WINDOW_LANES_INLINE __m512 walks_at(const float* row, const group_slots& g) {
    // (The masked form: the plain one leaves its source undefined, which gcc warns of.)
    if (!g.inside) return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, g.slots, row, 4);
    const float* w = row + g.window;
    const __m512 low = _mm512_permutex2var_ps(_mm512_loadu_ps(w), g.at, _mm512_loadu_ps(w + 16));
    const __m512 high = _mm512_permutex2var_ps(_mm512_loadu_ps(w + 32), g.at, _mm512_loadu_ps(w + 48));
    return _mm512_mask_blend_ps(_mm512_test_epi32_mask(g.at, _mm512_set1_epi32(32)), low, high);
}

// The tables of one move.
struct tables : slot_walk_tables {
    WINDOW_LANES_INLINE group_slots slots_of(size_t base) const {
        return slot_walk_window::slots_of(slotOf, base, n, stride);
    }
};

// The first m from `from` on that wants to swap with x, mine + theirs < walk[x] + walk[m], or n: `mine`
// gives x's walks to the slots of a group's members, theirs the members' walks to x's slot. Lanes past
// the members have a walk of minus infinity: the test fails there.
template <class Mine>
WINDOW_LANES_INLINE size_t first_wanting(const tables& t, size_t x, const Mine& mine, const float* theirs,
                                         size_t from) {
    const __m512 walkX = _mm512_set1_ps(t.walk[x]);
    size_t base = from & ~size_t{15};
    for (__mmask16 lanes = lanes_from(from, base); base < t.n; base += 16, lanes = 0xffff) {
        const __m512 now = _mm512_add_ps(walkX, _mm512_loadu_ps(t.walk + base));
        const __m512 swapped = _mm512_add_ps(mine(base), _mm512_loadu_ps(theirs + base));
        if (const __mmask16 want = _mm512_mask_cmp_ps_mask(lanes, swapped, now, _CMP_LT_OS); want != 0)
            return base + static_cast<size_t>(__builtin_ctz(want));
    }
    return t.n;
}

// x's walks to the slots of members base + k: its row of the table read in member order (before the
// first swap every member holds its own slot) or at each member's slot.
struct walks_in_member_order {
    const float* row;

    WINDOW_LANES_INLINE __m512 operator()(size_t base) const { return _mm512_loadu_ps(row + base); }
};

struct walks_at_slots {
    const tables& t;
    const float* row;

    WINDOW_LANES_INLINE __m512 operator()(size_t base) const { return walks_at(row, t.slots_of(base)); }
};

WINDOW_LANES size_t first_wanting_now(const tables& t, size_t x, size_t from) {
    return first_wanting(t, x, walks_at_slots{t, t.row(x)}, t.to_slot_of(x), from);
}

// After a swap of a and b (a < b) the rows before a, which wanted none, get partner a where they want
// a, else b where they want b, else none; returns the first of them with a partner, or a.
WINDOW_LANES size_t partners_before(const tables& t, size_t a, size_t b, uint32_t* partner) {
    const float* rowA = t.row(a);
    const float* rowB = t.row(b);
    const float* toA = t.to_slot_of(a);
    const float* toB = t.to_slot_of(b);
    const __m512 walkA = _mm512_set1_ps(t.walk[a]), walkB = _mm512_set1_ps(t.walk[b]);
    const __m512i partnerA = _mm512_set1_epi32(static_cast<int>(a));
    const __m512i partnerB = _mm512_set1_epi32(static_cast<int>(b));
    const __m512i noPartner = _mm512_set1_epi32(static_cast<int>(t.n));
    size_t first = a;
    for (size_t base = 0; base < a; base += 16) {
        const group_slots g = t.slots_of(base);
        const __m512 walks = _mm512_loadu_ps(t.walk + base);
        const __mmask16 wantA =
            _mm512_cmp_ps_mask(_mm512_add_ps(walks_at(rowA, g), _mm512_loadu_ps(toA + base)),
                               _mm512_add_ps(walkA, walks), _CMP_LT_OS);
        const __mmask16 wantB =
            _mm512_cmp_ps_mask(_mm512_add_ps(walks_at(rowB, g), _mm512_loadu_ps(toB + base)),
                               _mm512_add_ps(walkB, walks), _CMP_LT_OS);
        const __m512i partners =
            _mm512_mask_blend_epi32(wantA, _mm512_mask_blend_epi32(wantB, noPartner, partnerB), partnerA);
        const __mmask16 rows = lanes_before(a, base);
        _mm512_mask_storeu_epi32(partner + base, rows, partners);
        if (first == a) {
            if (const __mmask16 any = static_cast<__mmask16>((wantA | wantB) & rows); any != 0)
                first = base + static_cast<size_t>(__builtin_ctz(any));
        }
    }
    return first;
}

// The rows between a and b after their swap: partner b where they want b and had a later one, asked
// again past b where b was their partner and is no longer wanted.
WINDOW_LANES void partners_between(const tables& t, size_t a, size_t b, uint32_t* partner) {
    const float* rowB = t.row(b);
    const float* toB = t.to_slot_of(b);
    const __m512 walkB = _mm512_set1_ps(t.walk[b]);
    const __m512i partnerB = _mm512_set1_epi32(static_cast<int>(b));
    for (size_t base = (a + 1) & ~size_t{15}; base < b; base += 16) {
        const __mmask16 rows = static_cast<__mmask16>(lanes_from(a + 1, base) & lanes_before(b, base));
        const __mmask16 wantB = _mm512_mask_cmp_ps_mask(
            rows, _mm512_add_ps(walks_at(rowB, t.slots_of(base)), _mm512_loadu_ps(toB + base)),
            _mm512_add_ps(walkB, _mm512_loadu_ps(t.walk + base)), _CMP_LT_OS);
        const __m512i partners = _mm512_loadu_si512(partner + base);
        _mm512_mask_storeu_epi32(partner + base, _mm512_mask_cmpgt_epu32_mask(wantB, partners, partnerB),
                                 partnerB);
        const auto unwanted = static_cast<__mmask16>(rows & ~wantB);
        for (uint32_t lost = _mm512_mask_cmpeq_epi32_mask(unwanted, partners, partnerB); lost != 0;
             lost &= lost - 1) {
            const size_t row = base + static_cast<size_t>(__builtin_ctz(lost));
            partner[row] = static_cast<uint32_t>(first_wanting_now(t, row, b + 1));
        }
    }
}

// The first row from `from` on with a partner, or n (the entries past n hold none).
WINDOW_LANES size_t first_with_partner(const uint32_t* partner, size_t from, size_t n) {
    const __m512i noPartner = _mm512_set1_epi32(static_cast<int>(n));
    size_t base = from & ~size_t{15};
    for (__mmask16 lanes = lanes_from(from, base); base < n; base += 16, lanes = 0xffff)
        if (const __mmask16 rows =
                _mm512_mask_cmpneq_epi32_mask(lanes, _mm512_loadu_si512(partner + base), noPartner);
            rows != 0)
            return base + static_cast<size_t>(__builtin_ctz(rows));
    return n;
}

// The lanes b of a group whose swap with member a keeps the two walks' total within a quarter unit and
// evens them out: mine holds a's walks to their slots, theirs their walks to a's slot. Lanes past the
// members have a walk of minus infinity: their total is infinite and fails.
WINDOW_LANES_INLINE __mmask16 evening(__m512 mine, __m512 theirs, float walkA, __m512 walkB,
                                      __mmask16 lanes) {
    const __m512 a = _mm512_set1_ps(walkA);
    const __m512 total = _mm512_sub_ps(_mm512_sub_ps(_mm512_add_ps(mine, theirs), a), walkB);
    const __m512 spread = _mm512_abs_ps(_mm512_sub_ps(mine, theirs));
    const __mmask16 close =
        _mm512_mask_cmp_ps_mask(lanes, _mm512_abs_ps(total), _mm512_set1_ps(0.25f), _CMP_LT_OS);
    return _mm512_mask_cmp_ps_mask(close, spread, _mm512_sub_ps(a, walkB), _CMP_LT_OS);
}

} // namespace

WINDOW_LANES void swap_to_fixpoint(const float* byMember, const float* bySlot, size_t stride,
                                   uint32_t* slotOf, float* walk, size_t n, uint32_t* partner) {
    const tables t{{byMember, bySlot, stride, slotOf, walk, n}};
    for (size_t a = 0; a < n; ++a)
        partner[a] = static_cast<uint32_t>(
            first_wanting(t, a, walks_in_member_order{t.row(a)}, bySlot + a * stride, a + 1));
    for (size_t p = n; p < stride; ++p)
        partner[p] = static_cast<uint32_t>(n);
    for (size_t from = 0;;) {
        const size_t a = first_with_partner(partner, from, n);
        if (a >= n) break;
        const size_t b = partner[a];
        t.swap(a, b);
        from = partners_before(t, a, b, partner);
        partners_between(t, a, b, partner);
        partner[a] = static_cast<uint32_t>(first_wanting_now(t, a, a + 1));
        partner[b] = static_cast<uint32_t>(first_wanting_now(t, b, b + 1));
    }
}

WINDOW_LANES void balance(const float* byMember, const float* bySlot, size_t stride, uint32_t* slotOf,
                          float* walk, size_t n) {
    const tables t{{byMember, bySlot, stride, slotOf, walk, n}};
    for (size_t a = 0; a < n; ++a) {
        const float* rowA = t.row(a);
        // a's slot and walk stay in registers through its swaps: the next test does not wait on their
        // stores.
        uint32_t slotA = slotOf[a];
        float walkA = walk[a];
        for (size_t base = 0; base < n; base += 16) {
            // A swap changes only a's and b's lanes, and the test after it asks only the lanes past b:
            // the group's reads hold for its later lanes (a's own, if stale, fails: the spread |w - x| is
            // never below x - w), so they are not read again through the swap's stores.
            const __m512 walkB = _mm512_loadu_ps(walk + base);
            const __m512 mine = walks_at(rowA, t.slots_of(base));
            for (__mmask16 lanes = 0xffff;;) {
                const __mmask16 even =
                    evening(mine, _mm512_loadu_ps(bySlot + slotA * stride + base), walkA, walkB, lanes);
                if (even == 0) break;
                const size_t b = base + static_cast<size_t>(__builtin_ctz(even));
                // The swap: each takes the other's slot and its walk there.
                const uint32_t slotB = slotOf[b];
                slotOf[b] = slotA;
                walk[b] = byMember[b * stride + slotA];
                slotA = slotB;
                walkA = rowA[slotB];
                slotOf[a] = slotA;
                walk[a] = walkA;
                lanes = lanes_from(b + 1, base);
            }
        }
    }
}

} // namespace slot_walk_window

#else

namespace slot_walk_window {

void swap_to_fixpoint(const float*, const float*, size_t, uint32_t*, float*, size_t, uint32_t*) {}
void balance(const float*, const float*, size_t, uint32_t*, float*, size_t) {}

} // namespace slot_walk_window

#endif

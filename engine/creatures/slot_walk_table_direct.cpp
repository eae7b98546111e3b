// The walk table's swaps sixteen members at a time with each member's walks to the others' slots
// worked out where they are tested, compiled for 512-bit registers and called only where the processor
// has them. A scan stops at the first group with an answer.
#include "creatures/slot_walk_table_direct.h"

#include "creatures/slot_walk_partner_lanes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

// Every function here that touches a 512-bit register.
#define DIRECT_LANES __attribute__((target("avx512f")))
// The walks and tests of one group, inlined into the scans.
#define DIRECT_LANES_INLINE inline __attribute__((target("avx512f"), always_inline))

namespace slot_walk_direct {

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

// The walks from (px, py) to (sx, sy), each lane rounding as the table's fills round it.
DIRECT_LANES_INLINE __m512 walks(__m512 sx, __m512 sy, __m512 px, __m512 py) {
    const __m512 dx = _mm512_sub_ps(sx, px), dy = _mm512_sub_ps(sy, py);
    // (The zero-masked form with every lane set: gcc warns of the plain one's undefined source.)
    return _mm512_maskz_sqrt_ps(0xffff, _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)));
}

// Lane k of v.
DIRECT_LANES_INLINE float lane(__m512 v, size_t k) {
    return _mm512_cvtss_f32(_mm512_permutexvar_ps(_mm512_set1_epi32(static_cast<int>(k)), v));
}

// One member's side of the pair tests: its place and its slot's, each in every lane, and the row of
// the others' walks to its slot.
struct member {
    __m512 x, y, slotX, slotY;
    const float* to;
};

struct tables : places {
    DIRECT_LANES_INLINE member of(size_t m) const {
        return {_mm512_set1_ps(px[m]), _mm512_set1_ps(py[m]), _mm512_set1_ps(mx[m]), _mm512_set1_ps(my[m]),
                bySlot + slotOf[m] * stride};
    }
    // Lane k: x's walk to the slot of member base + k.
    DIRECT_LANES_INLINE __m512 mine(const member& x, size_t base) const {
        return walks(_mm512_loadu_ps(mx + base), _mm512_loadu_ps(my + base), x.x, x.y);
    }
    // Lane k: member base + k's walk to x's slot.
    DIRECT_LANES_INLINE __m512 theirs(const member& x, size_t base) const {
        return _mm512_loadu_ps(x.to + base);
    }
    // The lanes of group `base` that want to swap with x: mine + theirs < walk[x] + walk[m]. Lanes past
    // the members have a walk of minus infinity: the test fails there.
    DIRECT_LANES_INLINE __mmask16 wanting(const member& x, __m512 walkX, __m512 walks, size_t base) const {
        return _mm512_cmp_ps_mask(_mm512_add_ps(mine(x, base), theirs(x, base)), _mm512_add_ps(walkX, walks),
                                  _CMP_LT_OS);
    }

    // a and b trade slots, each with its walk to the other's.
    DIRECT_LANES_INLINE void swap(size_t a, size_t b) const {
        const member ofA = of(a), ofB = of(b);
        // Lane 0 of each: a's walk to b's slot and b's to a's.
        const float walkA = _mm512_cvtss_f32(walks(ofB.slotX, ofB.slotY, ofA.x, ofA.y));
        const float walkB = _mm512_cvtss_f32(walks(ofA.slotX, ofA.slotY, ofB.x, ofB.y));
        const uint32_t slotA = slotOf[a];
        slotOf[a] = slotOf[b];
        slotOf[b] = slotA;
        const float slotAX = mx[a], slotAY = my[a];
        mx[a] = mx[b];
        my[a] = my[b];
        mx[b] = slotAX;
        my[b] = slotAY;
        walk[a] = walkA;
        walk[b] = walkB;
    }
};

// The first m from `from` on that wants to swap with x, or n.
DIRECT_LANES size_t first_wanting(const tables& t, size_t x, size_t from) {
    const member ofX = t.of(x);
    const __m512 walkX = _mm512_set1_ps(t.walk[x]);
    size_t base = from & ~size_t{15};
    for (__mmask16 lanes = lanes_from(from, base); base < t.n; base += 16, lanes = 0xffff)
        if (const auto want =
                static_cast<__mmask16>(t.wanting(ofX, walkX, _mm512_loadu_ps(t.walk + base), base) & lanes);
            want != 0)
            return base + static_cast<size_t>(__builtin_ctz(want));
    return t.n;
}

// After a swap of a and b (a < b) the rows before a, which wanted none, get partner a where they want
// a, else b where they want b, else none; returns the first of them with a partner, or a.
DIRECT_LANES size_t partners_before(const tables& t, size_t a, size_t b, uint32_t* partner) {
    const member ofA = t.of(a), ofB = t.of(b);
    const __m512 walkA = _mm512_set1_ps(t.walk[a]), walkB = _mm512_set1_ps(t.walk[b]);
    const __m512i partnerA = _mm512_set1_epi32(static_cast<int>(a));
    const __m512i partnerB = _mm512_set1_epi32(static_cast<int>(b));
    const __m512i noPartner = _mm512_set1_epi32(static_cast<int>(t.n));
    size_t first = a;
    for (size_t base = 0; base < a; base += 16) {
        const __m512 walks = _mm512_loadu_ps(t.walk + base);
        const __mmask16 wantA = t.wanting(ofA, walkA, walks, base);
        const __mmask16 wantB = t.wanting(ofB, walkB, walks, base);
        const __m512i partners =
            _mm512_mask_blend_epi32(wantA, _mm512_mask_blend_epi32(wantB, noPartner, partnerB), partnerA);
        const __mmask16 rows = lanes_before(a, base);
        _mm512_mask_storeu_epi32(partner + base, rows, partners);
        if (first == a) {
            if (const auto any = static_cast<__mmask16>((wantA | wantB) & rows); any != 0)
                first = base + static_cast<size_t>(__builtin_ctz(any));
        }
    }
    return first;
}

// The rows between a and b after their swap: partner b where they want b and had a later one, asked
// again past b where b was their partner and is no longer wanted.
DIRECT_LANES void partners_between(const tables& t, size_t a, size_t b, uint32_t* partner) {
    const member ofB = t.of(b);
    const __m512 walkB = _mm512_set1_ps(t.walk[b]);
    const __m512i partnerB = _mm512_set1_epi32(static_cast<int>(b));
    for (size_t base = (a + 1) & ~size_t{15}; base < b; base += 16) {
        const auto rows = static_cast<__mmask16>(lanes_from(a + 1, base) & lanes_before(b, base));
        const auto wantB =
            static_cast<__mmask16>(t.wanting(ofB, walkB, _mm512_loadu_ps(t.walk + base), base) & rows);
        slot_walk_partner_lanes::take_b_or_ask_again(
            partner, base, rows, wantB, partnerB,
            [&](size_t row) DIRECT_LANES { return first_wanting(t, row, b + 1); });
    }
}

// The first row from `from` on with a partner, or n (the entries past n hold none).
DIRECT_LANES size_t first_with_partner(const uint32_t* partner, size_t from, size_t n) {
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
DIRECT_LANES_INLINE __mmask16 evening(__m512 mine, __m512 theirs, float walkA, __m512 walkB,
                                      __mmask16 lanes) {
    const __m512 a = _mm512_set1_ps(walkA);
    const __m512 total = _mm512_sub_ps(_mm512_sub_ps(_mm512_add_ps(mine, theirs), a), walkB);
    const __m512 spread = _mm512_abs_ps(_mm512_sub_ps(mine, theirs));
    const __mmask16 close =
        _mm512_mask_cmp_ps_mask(lanes, _mm512_abs_ps(total), _mm512_set1_ps(0.25f), _CMP_LT_OS);
    return _mm512_mask_cmp_ps_mask(close, spread, _mm512_sub_ps(a, walkB), _CMP_LT_OS);
}

// Each member's slot's place, from slotOf.
void slot_places(const places& p) {
    for (size_t m = 0; m < p.stride; ++m) {
        p.mx[m] = p.sx[p.slotOf[m]];
        p.my[m] = p.sy[p.slotOf[m]];
    }
}

} // namespace

DIRECT_LANES void fill_by_slot(const places& p, float* bySlot) {
    for (size_t s = 0; s < p.stride; ++s) {
        const __m512 slotX = _mm512_set1_ps(p.sx[s]), slotY = _mm512_set1_ps(p.sy[s]);
        for (size_t base = 0; base < p.stride; base += 16)
            _mm512_storeu_ps(bySlot + s * p.stride + base,
                             walks(slotX, slotY, _mm512_loadu_ps(p.px + base), _mm512_loadu_ps(p.py + base)));
    }
}

DIRECT_LANES void own_walks(const places& p) {
    for (size_t base = 0; base < p.n; base += 16) {
        const __m512 w = walks(_mm512_loadu_ps(p.sx + base), _mm512_loadu_ps(p.sy + base),
                               _mm512_loadu_ps(p.px + base), _mm512_loadu_ps(p.py + base));
        _mm512_mask_storeu_ps(p.walk + base, lanes_before(p.n, base), w);
    }
}

DIRECT_LANES void swap_to_fixpoint(const places& p, uint32_t* partner) {
    slot_places(p);
    const tables t{p};
    for (size_t a = 0; a < t.n; ++a)
        partner[a] = static_cast<uint32_t>(first_wanting(t, a, a + 1));
    for (size_t m = t.n; m < t.stride; ++m)
        partner[m] = static_cast<uint32_t>(t.n);
    for (size_t from = 0;;) {
        const size_t a = first_with_partner(partner, from, t.n);
        if (a >= t.n) break;
        const size_t b = partner[a];
        t.swap(a, b);
        from = partners_before(t, a, b, partner);
        partners_between(t, a, b, partner);
        partner[a] = static_cast<uint32_t>(first_wanting(t, a, a + 1));
        partner[b] = static_cast<uint32_t>(first_wanting(t, b, b + 1));
    }
}

DIRECT_LANES void balance(const places& p) {
    slot_places(p);
    const tables t{p};
    float* mx = t.mx;
    float* my = t.my;
    uint32_t* slotOf = t.slotOf;
    float* walk = t.walk;
    for (size_t a = 0; a < t.n; ++a) {
        // a's slot, its place and a's walk stay in registers through its swaps: the next test does not
        // wait on their stores.
        member ofA = t.of(a);
        uint32_t slotA = slotOf[a];
        float walkA = walk[a];
        for (size_t base = 0; base < t.n; base += 16) {
            // A swap changes only a's and b's lanes, and the test after it asks only the lanes past b:
            // the group's walks and a's walks to their slots hold for its later lanes (a's own, if stale,
            // fails: the spread |w - x| is never below x - w), so they are not worked out again.
            const __m512 walkB = _mm512_loadu_ps(walk + base);
            const __m512 mine = t.mine(ofA, base);
            for (__mmask16 lanes = 0xffff;;) {
                const __m512 theirs = t.theirs(ofA, base);
                const __mmask16 even = evening(mine, theirs, walkA, walkB, lanes);
                if (even == 0) break;
                const size_t k = static_cast<size_t>(__builtin_ctz(even));
                const size_t b = base + k;
                // The swap: each takes the other's slot and its walk there, the walks just tested.
                const uint32_t slotB = slotOf[b];
                const float slotBX = mx[b], slotBY = my[b];
                slotOf[b] = slotA;
                walk[b] = ofA.to[b];
                mx[b] = _mm512_cvtss_f32(ofA.slotX);
                my[b] = _mm512_cvtss_f32(ofA.slotY);
                slotA = slotB;
                walkA = lane(mine, k);
                ofA.slotX = _mm512_set1_ps(slotBX);
                ofA.slotY = _mm512_set1_ps(slotBY);
                ofA.to = p.bySlot + slotB * p.stride;
                slotOf[a] = slotA;
                walk[a] = walkA;
                mx[a] = slotBX;
                my[a] = slotBY;
                lanes = lanes_from(b + 1, base);
            }
        }
    }
}

} // namespace slot_walk_direct

#else

namespace slot_walk_direct {

void fill_by_slot(const places&, float*) {}
void own_walks(const places&) {}
void swap_to_fixpoint(const places&, uint32_t*) {}
void balance(const places&) {}

} // namespace slot_walk_direct

#endif

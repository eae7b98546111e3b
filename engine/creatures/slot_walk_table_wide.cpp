// The walk table's eight-lane rows and pair tests, compiled for 256-bit registers and called only where
// the processor has them.
#include "creatures/slot_walk_table_wide.h"

#include "creatures/slot_walk_transpose.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <utility>

namespace slot_walk_wide {

bool available() {
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

namespace {

// The bits of the lanes base + k at or past `from`, for the first group of a scan.
uint32_t lanes_from(size_t from, size_t base) {
    return from <= base ? 0xffu : (0xffu << (from - base)) & 0xffu;
}

// Lane k: the walk in `row` to the slot of member base + k.
__attribute__((target("avx"))) inline __m256 at_slots(const float* row, const uint32_t* s) {
    return _mm256_setr_ps(row[s[0]], row[s[1]], row[s[2]], row[s[3]], row[s[4]], row[s[5]], row[s[6]],
                          row[s[7]]);
}

} // namespace

// Eight members by eight slots at a time: the rows go to byMember, their transpose to bySlot.
__attribute__((target("avx"))) void fill_tables(const float* px, const float* py, const float* sx,
                                                const float* sy, size_t stride, float* byMember,
                                                float* bySlot) {
    for (size_t i = 0; i < stride; i += 8)
        for (size_t s = 0; s < stride; s += 8) {
            const __m256 slotX = _mm256_loadu_ps(sx + s), slotY = _mm256_loadu_ps(sy + s);
            __m256 r[8];
            for (size_t k = 0; k < 8; ++k) {
                const __m256 dx = _mm256_sub_ps(slotX, _mm256_set1_ps(px[i + k]));
                const __m256 dy = _mm256_sub_ps(slotY, _mm256_set1_ps(py[i + k]));
                r[k] = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
                _mm256_storeu_ps(byMember + (i + k) * stride + s, r[k]);
            }
            slot_walk_transpose::transpose(r);
            for (size_t k = 0; k < 8; ++k)
                _mm256_storeu_ps(bySlot + (s + k) * stride + i, r[k]);
        }
}

__attribute__((target("avx"))) size_t first_wanting_in_rows(const float* mine, const float* theirs,
                                                            const float* walk, float walkX, size_t from,
                                                            size_t n) {
    const __m256 x = _mm256_set1_ps(walkX);
    size_t base = from & ~size_t{7};
    // Lanes past the members have a walk of minus infinity: the test fails there.
    for (uint32_t lanes = lanes_from(from, base); base < n; base += 8, lanes = 0xffu) {
        const __m256 now = _mm256_add_ps(x, _mm256_loadu_ps(walk + base));
        const __m256 swapped = _mm256_add_ps(_mm256_loadu_ps(mine + base), _mm256_loadu_ps(theirs + base));
        if (const uint32_t mask =
                static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(swapped, now, _CMP_LT_OS))) & lanes;
            mask != 0)
            return base + static_cast<size_t>(__builtin_ctz(mask));
    }
    return n;
}

__attribute__((target("avx"))) size_t first_wanting(const float* row, const uint32_t* slotOf,
                                                    const float* theirs, const float* walk, float walkX,
                                                    size_t from, size_t n) {
    const __m256 x = _mm256_set1_ps(walkX);
    size_t base = from & ~size_t{7};
    for (uint32_t lanes = lanes_from(from, base); base < n; base += 8, lanes = 0xffu) {
        const __m256 now = _mm256_add_ps(x, _mm256_loadu_ps(walk + base));
        const __m256 swapped = _mm256_add_ps(at_slots(row, slotOf + base), _mm256_loadu_ps(theirs + base));
        if (const uint32_t mask =
                static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(swapped, now, _CMP_LT_OS))) & lanes;
            mask != 0)
            return base + static_cast<size_t>(__builtin_ctz(mask));
    }
    return n;
}

__attribute__((target("avx"))) size_t partners_before(const float* byMember, const float* bySlot,
                                                      size_t stride, const uint32_t* slotOf,
                                                      const float* walk, size_t a, size_t b, size_t n,
                                                      uint32_t* partner) {
    const float* rowA = byMember + a * stride;
    const float* rowB = byMember + b * stride;
    const float* toA = bySlot + slotOf[a] * stride;
    const float* toB = bySlot + slotOf[b] * stride;
    const __m256 walkA = _mm256_set1_ps(walk[a]), walkB = _mm256_set1_ps(walk[b]);
    // The partners as lanes of bits, picked by the tests' masks.
    const __m256 partnerA = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(a)));
    const __m256 partnerB = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(b)));
    const __m256 noPartner = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(n)));
    size_t first = a;
    for (size_t base = 0; base < a; base += 8) {
        const uint32_t* s = slotOf + base;
        const __m256 walks = _mm256_loadu_ps(walk + base);
        const __m256 wantA = _mm256_cmp_ps(_mm256_add_ps(at_slots(rowA, s), _mm256_loadu_ps(toA + base)),
                                           _mm256_add_ps(walkA, walks), _CMP_LT_OS);
        const __m256 wantB = _mm256_cmp_ps(_mm256_add_ps(at_slots(rowB, s), _mm256_loadu_ps(toB + base)),
                                           _mm256_add_ps(walkB, walks), _CMP_LT_OS);
        const __m256 orB = _mm256_or_ps(_mm256_and_ps(wantB, partnerB), _mm256_andnot_ps(wantB, noPartner));
        const __m256 partners = _mm256_or_ps(_mm256_and_ps(wantA, partnerA), _mm256_andnot_ps(wantA, orB));
        // The table's rows run past a, the partner list ends at n: the last group writes only its rows.
        if (base + 8 <= a) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(partner + base), _mm256_castps_si256(partners));
        } else {
            alignas(32) uint32_t lanes[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_castps_si256(partners));
            for (size_t k = 0; base + k < a; ++k)
                partner[base + k] = lanes[k];
        }
        if (first == a) {
            // Only the rows before a.
            const uint32_t rows = a - base >= 8 ? 0xffu : (1u << (a - base)) - 1;
            const uint32_t any = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_or_ps(wantA, wantB))) & rows;
            if (any != 0) first = base + static_cast<size_t>(__builtin_ctz(any));
        }
    }
    return first;
}

namespace {

// The first b in [from, n) whose swap with member a keeps the two walks' total within a quarter unit
// and evens them out, or n: row holds a's walks by slot, toA the walks to a's slot by member.
__attribute__((target("avx"))) inline size_t first_evening(const float* row, const float* toA,
                                                           const uint32_t* slotOf, const float* walk,
                                                           float walkA, size_t from, size_t n) {
    const __m256 a = _mm256_set1_ps(walkA);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)),
                 quarter = _mm256_set1_ps(0.25f);
    size_t base = from & ~size_t{7};
    for (uint32_t lanes = lanes_from(from, base); base < n; base += 8, lanes = 0xffu) {
        // Lanes past the members have a walk of minus infinity: their total is infinite and fails.
        const __m256 walkB = _mm256_loadu_ps(walk + base);
        const __m256 mine = at_slots(row, slotOf + base);
        const __m256 theirs = _mm256_loadu_ps(toA + base);
        const __m256 total = _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(mine, theirs), a), walkB);
        const __m256 spread = _mm256_and_ps(_mm256_sub_ps(mine, theirs), magnitude);
        const __m256 even = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(total, magnitude), quarter, _CMP_LT_OS),
                                          _mm256_cmp_ps(spread, _mm256_sub_ps(a, walkB), _CMP_LT_OS));
        if (const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_ps(even)) & lanes; mask != 0)
            return base + static_cast<size_t>(__builtin_ctz(mask));
    }
    return n;
}

} // namespace

__attribute__((target("avx"))) void balance(const float* byMember, const float* bySlot, size_t stride,
                                            uint32_t* slotOf, float* walk, size_t n) {
    for (size_t a = 0; a < n; ++a) {
        const float* row = byMember + a * stride;
        for (size_t b = first_evening(row, bySlot + slotOf[a] * stride, slotOf, walk, walk[a], 0, n); b < n;
             b = first_evening(row, bySlot + slotOf[a] * stride, slotOf, walk, walk[a], b + 1, n)) {
            // The swap: each takes the other's slot and its walk there.
            const float walkA = row[slotOf[b]], walkB = byMember[b * stride + slotOf[a]];
            std::swap(slotOf[a], slotOf[b]);
            walk[a] = walkA;
            walk[b] = walkB;
        }
    }
}

} // namespace slot_walk_wide

#else

namespace slot_walk_wide {

bool available() {
    return false;
}
void fill_tables(const float*, const float*, const float*, const float*, size_t, float*, float*) {}
size_t first_wanting_in_rows(const float*, const float*, const float*, float, size_t, size_t n) {
    return n;
}
size_t first_wanting(const float*, const uint32_t*, const float*, const float*, float, size_t, size_t n) {
    return n;
}
size_t partners_before(const float*, const float*, size_t, const uint32_t*, const float*, size_t a, size_t,
                       size_t, uint32_t*) {
    return a;
}
void balance(const float*, const float*, size_t, uint32_t*, float*, size_t) {}

} // namespace slot_walk_wide

#endif

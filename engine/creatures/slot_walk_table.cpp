// The formation solver's walk table and its swaps, four members at a time (the table, the scans for a
// row's first partner, the rows before a swap and the balancing pass eight at a time, and the swaps
// and the balancing pass sixteen at a time, where the processor can).
#include "creatures/slot_walk_table.h"

#include "creatures/slot_walk_table_direct.h"
#include "creatures/slot_walk_table_sixteen.h"
#include "creatures/slot_walk_table_wide.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Square root of the squares rather than libm's hypot, whose last bit may differ between libraries:
// peers must agree on every swap.
#if defined(__SSE2__)
// Each lane rounds its sums, products and square root as a scalar register would.
__m128 walks_between(__m128 sx, __m128 sy, __m128 px, __m128 py) {
    const __m128 dx = _mm_sub_ps(sx, px), dy = _mm_sub_ps(sy, py);
    return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
}
#else
float walk_between(float sx, float sy, float px, float py) {
    const float dx = sx - px, dy = sy - py;
    return std::sqrt(dx * dx + dy * dy);
}
#endif

// The bits of the lanes base + k at or past `from`.
uint32_t lanes_from(size_t from, size_t base) {
    return from <= base ? 0xfu : from >= base + 4 ? 0u : (0xfu << (from - base)) & 0xfu;
}

size_t lowest(uint32_t mask) {
    return static_cast<size_t>(__builtin_ctz(mask));
}

// Read by every thread that sets up a table; set only by callers that want narrower code.
std::atomic<size_t> lane_limit{16};

} // namespace

void slot_walk_table::limit_lanes(size_t lanes) {
    lane_limit.store(lanes, std::memory_order_relaxed);
}

void slot_walk_table::reset(size_t n) {
    n_ = n;
    const size_t lanes = lane_limit.load(std::memory_order_relaxed);
    wide_ = lanes >= 8 && slot_walk_wide::available();
    const bool sixteenLanes = wide_ && lanes >= 16;
    sixteen_ = sixteenLanes && n <= slot_walk_sixteen::most_members && slot_walk_sixteen::available();
    direct_ = sixteenLanes && !sixteen_ && slot_walk_sixteen::available();
    // Whole groups of eight or sixteen, so the rows read a group at a time end inside the table.
    stride_ = sixteen_ || direct_ ? (n + 15) & ~size_t{15} : (n + 7) & ~size_t{7};
    px_.assign(stride_, 0.0f);
    py_.assign(stride_, 0.0f);
    sx_.assign(stride_, 0.0f);
    sy_.assign(stride_, 0.0f);
    // Past the members: a walk of minus infinity makes every test against the lane fail (its sums are
    // minus or plus infinity), and slot 0 keeps the lane's reads in the table.
    walk_.assign(stride_, -std::numeric_limits<float>::infinity());
    slotOf_.assign(stride_, 0);
    if (direct_) {
        mx_.resize(stride_);
        my_.resize(stride_);
        bySlot_.resize(stride_ * stride_);
        return;
    }
    byMember_.resize(stride_ * stride_);
    bySlot_.resize(stride_ * stride_);
}

void slot_walk_table::trim() {
    constexpr size_t keptWalks = size_t{1} << 20;
    if (byMember_.capacity() <= keptWalks) return;
    std::vector<float>().swap(byMember_);
    std::vector<float>().swap(bySlot_);
}

void slot_walk_table::set_member(size_t i, float px, float py, float sx, float sy) {
    px_[i] = px;
    py_[i] = py;
    sx_[i] = sx;
    sy_[i] = sy;
    slotOf_[i] = static_cast<uint32_t>(i);
}

#if defined(__SSE2__)
namespace {

// The rows of the walk table, four slots at a time.
void fill_rows(const float* px, const float* py, const float* sx, const float* sy, size_t stride,
               float* out) {
    for (size_t i = 0; i < stride; ++i) {
        float* row = out + i * stride;
        const __m128 x = _mm_set1_ps(px[i]), y = _mm_set1_ps(py[i]);
        for (size_t s = 0; s < stride; s += 4)
            _mm_storeu_ps(row + s, walks_between(_mm_loadu_ps(sx + s), _mm_loadu_ps(sy + s), x, y));
    }
}

} // namespace
#endif

slot_walk_direct::places slot_walk_table::direct_places() {
    return {px_.data(),     py_.data(),   sx_.data(), sy_.data(), mx_.data(),    my_.data(),
            slotOf_.data(), walk_.data(), n_,         stride_,    bySlot_.data()};
}

void slot_walk_table::fill() {
    if (direct_) {
        slot_walk_direct::fill_by_slot(direct_places(), bySlot_.data());
        slot_walk_direct::own_walks(direct_places());
        return;
    }
    const size_t stride = stride_;
#if defined(__SSE2__)
    if (sixteen_) {
        slot_walk_sixteen::fill_tables(px_.data(), py_.data(), sx_.data(), sy_.data(), stride, byMember_.data(),
                                       bySlot_.data());
    } else if (wide_) {
        slot_walk_wide::fill_tables(px_.data(), py_.data(), sx_.data(), sy_.data(), stride, byMember_.data(),
                                    bySlot_.data());
    } else {
        fill_rows(px_.data(), py_.data(), sx_.data(), sy_.data(), stride, byMember_.data());
        // The copy by slot, four by four members and slots at a time.
        for (size_t i = 0; i < stride; i += 4)
            for (size_t s = 0; s < stride; s += 4) {
                __m128 r0 = _mm_loadu_ps(&byMember_[i * stride + s]);
                __m128 r1 = _mm_loadu_ps(&byMember_[(i + 1) * stride + s]);
                __m128 r2 = _mm_loadu_ps(&byMember_[(i + 2) * stride + s]);
                __m128 r3 = _mm_loadu_ps(&byMember_[(i + 3) * stride + s]);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_storeu_ps(&bySlot_[s * stride + i], r0);
                _mm_storeu_ps(&bySlot_[(s + 1) * stride + i], r1);
                _mm_storeu_ps(&bySlot_[(s + 2) * stride + i], r2);
                _mm_storeu_ps(&bySlot_[(s + 3) * stride + i], r3);
            }
    }
#else
    for (size_t i = 0; i < stride; ++i)
        for (size_t s = 0; s < stride; ++s)
            byMember_[i * stride + s] = bySlot_[s * stride + i] =
                walk_between(sx_[s], sy_[s], px_[i], py_[i]);
#endif
    for (size_t i = 0; i < n_; ++i)
        walk_[i] = byMember_[i * stride + i];
}

bool slot_walk_table::wants(size_t x, size_t m) const {
    return byMember_[x * stride_ + slotOf_[m]] + bySlot_[slotOf_[x] * stride_ + m] < walk_[x] + walk_[m];
}

#if defined(__SSE2__)
namespace {

// Lane k: x's walk to the slot of member base + k, and that member's walk to x's slot.
struct crossed_walks {
    __m128 mine;
    __m128 theirs;
};

inline crossed_walks crossed(const float* byMember, const float* bySlot, size_t stride,
                             const uint32_t* slotOf, size_t x, size_t base) {
    const float* row = byMember + x * stride;
    const uint32_t* s = slotOf + base;
    return {_mm_setr_ps(row[s[0]], row[s[1]], row[s[2]], row[s[3]]),
            _mm_loadu_ps(bySlot + slotOf[x] * stride + base)};
}

} // namespace
#endif

inline uint32_t slot_walk_table::wanting_mask(size_t x, size_t base) const {
#if defined(__SSE2__)
    const crossed_walks w = crossed(byMember_.data(), bySlot_.data(), stride_, slotOf_.data(), x, base);
    const __m128 now = _mm_add_ps(_mm_set1_ps(walk_[x]), _mm_loadu_ps(&walk_[base]));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(w.mine, w.theirs), now)));
#else
    uint32_t mask = 0;
    for (size_t k = 0; k < 4; ++k)
        if (base + k < n_ && wants(x, base + k)) mask |= 1u << k;
    return mask;
#endif
}

#if defined(__SSE2__)
namespace {

// The first m in [from, n) with mine[m] + theirs[m] < walkX + walk[m], or n, four members at a time.
size_t first_wanting_in_rows(const float* mine, const float* theirs, const float* walk, float walkX,
                             size_t from, size_t n) {
    const __m128 x = _mm_set1_ps(walkX);
    size_t base = from & ~size_t{3};
    for (uint32_t lanes = lanes_from(from, base); base < n; base += 4, lanes = 0xfu) {
        const __m128 now = _mm_add_ps(x, _mm_loadu_ps(walk + base));
        const __m128 swapped = _mm_add_ps(_mm_loadu_ps(mine + base), _mm_loadu_ps(theirs + base));
        if (const uint32_t mask = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(swapped, now))) & lanes;
            mask != 0)
            return base + lowest(mask);
    }
    return n;
}

} // namespace
#endif

// Before the first swap every member holds its own slot, so x's walks to the others' slots are its
// row of the table in member order and the pair tests read two rows.
size_t slot_walk_table::first_wanting_unswapped(size_t x) const {
#if defined(__SSE2__)
    const float* mine = &byMember_[x * stride_];
    const float* theirs = &bySlot_[x * stride_];
    if (wide_) return slot_walk_wide::first_wanting_in_rows(mine, theirs, walk_.data(), walk_[x], x + 1, n_);
    return first_wanting_in_rows(mine, theirs, walk_.data(), walk_[x], x + 1, n_);
#else
    return first_wanting(x, x + 1);
#endif
}

size_t slot_walk_table::first_wanting(size_t x, size_t from) const {
    if (wide_)
        return slot_walk_wide::first_wanting(&byMember_[x * stride_], slotOf_.data(),
                                             &bySlot_[slotOf_[x] * stride_], walk_.data(), walk_[x], from,
                                             n_);
    for (size_t base = from & ~size_t{3}; base < n_; base += 4)
        if (const uint32_t mask = wanting_mask(x, base) & lanes_from(from, base); mask != 0)
            return base + lowest(mask);
    return n_;
}

void slot_walk_table::swap(size_t a, size_t b) {
    const float walkA = byMember_[a * stride_ + slotOf_[b]], walkB = byMember_[b * stride_ + slotOf_[a]];
    std::swap(slotOf_[a], slotOf_[b]);
    walk_[a] = walkA;
    walk_[b] = walkB;
}

// Rows before a wanted none before a and b swapped: now a where a is wanted, else b where b is, else
// none. Returns the first of them that has a partner, or a.
size_t slot_walk_table::partners_before(size_t a, size_t b) {
    if (wide_)
        return slot_walk_wide::partners_before(byMember_.data(), bySlot_.data(), stride_, slotOf_.data(),
                                               walk_.data(), a, b, n_, partner_.data());
    size_t first = a;
    uint32_t* partner = partner_.data();
    const auto none = static_cast<uint32_t>(n_);
    size_t base = 0;
#if defined(__SSE2__)
    const float* rowA = &byMember_[a * stride_];
    const float* rowB = &byMember_[b * stride_];
    const float* toA = &bySlot_[slotOf_[a] * stride_];
    const float* toB = &bySlot_[slotOf_[b] * stride_];
    const __m128 walkA = _mm_set1_ps(walk_[a]), walkB = _mm_set1_ps(walk_[b]);
    const __m128i partnerA = _mm_set1_epi32(static_cast<int>(a)),
                  partnerB = _mm_set1_epi32(static_cast<int>(b)),
                  noPartner = _mm_set1_epi32(static_cast<int>(none));
    for (; base + 4 <= a; base += 4) {
        const uint32_t* s = &slotOf_[base];
        const __m128 walks = _mm_loadu_ps(&walk_[base]);
        const __m128 mineA = _mm_setr_ps(rowA[s[0]], rowA[s[1]], rowA[s[2]], rowA[s[3]]);
        const __m128 mineB = _mm_setr_ps(rowB[s[0]], rowB[s[1]], rowB[s[2]], rowB[s[3]]);
        const __m128i wantA = _mm_castps_si128(
            _mm_cmplt_ps(_mm_add_ps(mineA, _mm_loadu_ps(toA + base)), _mm_add_ps(walkA, walks)));
        const __m128i wantB = _mm_castps_si128(
            _mm_cmplt_ps(_mm_add_ps(mineB, _mm_loadu_ps(toB + base)), _mm_add_ps(walkB, walks)));
        const __m128i orB = _mm_or_si128(_mm_and_si128(wantB, partnerB), _mm_andnot_si128(wantB, noPartner));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(partner + base),
                         _mm_or_si128(_mm_and_si128(wantA, partnerA), _mm_andnot_si128(wantA, orB)));
        if (first == a) {
            if (const int any = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(wantA, wantB))); any != 0)
                first = base + lowest(static_cast<uint32_t>(any));
        }
    }
#endif
    for (; base < a; base += 4) {
        const uint32_t wantA = wanting_mask(a, base), wantB = wanting_mask(b, base);
        for (size_t k = 0; k < 4 && base + k < a; ++k)
            partner[base + k] = (wantA >> k & 1)   ? static_cast<uint32_t>(a)
                                : (wantB >> k & 1) ? static_cast<uint32_t>(b)
                                                   : none;
        const uint32_t any = (wantA | wantB) & ~lanes_from(a, base);
        if (first == a && any != 0) first = base + lowest(any);
    }
    return first;
}

// The pair test adds the same two walks either way round, so it is symmetric, and the first wanting
// pair of a full pass is (a, partner[a]) for the first row a that has a partner after it: a pair
// (a, b) with b < a would make row b come first. A swap of A and B (A < B) changes only the pairs that
// hold A or B, so only these partners can change: rows before A may now want A or B (they wanted none
// before), rows between A and B may gain or lose B, and rows A and B are asked again; rows after B ask
// neither. The swaps are thus the same, in the same order, as with a full pass after every swap. Each
// swap lowers the total by a positive amount over finitely many assignments, so this ends.
void slot_walk_table::swap_to_fixpoint() {
    const size_t n = n_;
    const auto none = static_cast<uint32_t>(n);
    partner_.resize(stride_);
    if (direct_) {
        slot_walk_direct::swap_to_fixpoint(direct_places(), partner_.data());
        return;
    }
    if (sixteen_) {
        slot_walk_sixteen::swap_to_fixpoint(byMember_.data(), bySlot_.data(), stride_, slotOf_.data(), walk_.data(),
                                            n, partner_.data());
        return;
    }
    for (size_t a = 0; a < n; ++a)
        partner_[a] = static_cast<uint32_t>(first_wanting_unswapped(a));
    uint32_t* partner = partner_.data();
    // Every row before `from` wants none.
    for (size_t from = 0;;) {
        size_t a = from;
        while (a < n && partner[a] == none)
            ++a;
        if (a == n) break;
        const size_t b = partner[a];
        swap(a, b);
        // Rows before a may want a or b now: the next search starts at the first that does, or at a.
        from = partners_before(a, b);
        // Rows between: b where b is now wanted and no earlier partner is; asked again past b where b
        // was their partner and is no longer wanted.
        for (size_t base = (a + 1) & ~size_t{3}; base < b; base += 4) {
            const uint32_t between = lanes_from(a + 1, base) & ~lanes_from(b, base);
            const uint32_t wantB = wanting_mask(b, base);
            for (uint32_t mask = between; mask != 0; mask &= mask - 1) {
                const size_t row = base + lowest(mask);
                if (wantB >> lowest(mask) & 1) {
                    if (partner[row] > b) partner[row] = static_cast<uint32_t>(b);
                } else if (partner[row] == b) {
                    partner[row] = static_cast<uint32_t>(first_wanting(row, b + 1));
                }
            }
        }
        partner[a] = static_cast<uint32_t>(first_wanting(a, a + 1));
        partner[b] = static_cast<uint32_t>(first_wanting(b, b + 1));
    }
}

// One pass of the balancing test from `from` on against a's current slot and walk, four members at a
// time; the first b that evens out with a, or n.
size_t slot_walk_table::next_evening(size_t a, size_t from) const {
    const float* row = &byMember_[a * stride_];
    const float* toA = &bySlot_[slotOf_[a] * stride_];
    const uint32_t* slotOf = slotOf_.data();
    const float* walk = walk_.data();
#if defined(__SSE2__)
    const __m128 walkA = _mm_set1_ps(walk_[a]);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), quarter = _mm_set1_ps(0.25f);
    size_t base = from & ~size_t{3};
    for (uint32_t lanes = lanes_from(from, base); base < n_; base += 4, lanes = 0xfu) {
        // Lanes past the members have a walk of minus infinity: their total is infinite and fails.
        const __m128 walkB = _mm_loadu_ps(walk + base);
        const uint32_t* s = slotOf + base;
        const __m128 mine = _mm_setr_ps(row[s[0]], row[s[1]], row[s[2]], row[s[3]]);
        const __m128 theirs = _mm_loadu_ps(toA + base);
        const __m128 total = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(mine, theirs), walkA), walkB);
        const __m128 spread = _mm_and_ps(_mm_sub_ps(mine, theirs), magnitude);
        const __m128 even = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(total, magnitude), quarter),
                                       _mm_cmplt_ps(spread, _mm_sub_ps(walkA, walkB)));
        if (const uint32_t mask = static_cast<uint32_t>(_mm_movemask_ps(even)) & lanes; mask != 0)
            return base + lowest(mask);
    }
#else
    for (size_t b = from; b < n_; ++b) {
        const float da = row[slotOf[b]], db = toA[b];
        if (std::abs(da + db - walk[a] - walk[b]) < 0.25f && std::abs(da - db) < walk[a] - walk[b]) return b;
    }
#endif
    return n_;
}

// A swap changes a's walk: the pairs after it are tested against the new one.
void slot_walk_table::balance() {
    if (direct_) {
        slot_walk_direct::balance(direct_places());
        return;
    }
    if (sixteen_) {
        slot_walk_sixteen::balance(byMember_.data(), bySlot_.data(), stride_, slotOf_.data(), walk_.data(), n_);
        return;
    }
    if (wide_) {
        slot_walk_wide::balance(byMember_.data(), bySlot_.data(), stride_, slotOf_.data(), walk_.data(), n_);
        return;
    }
    for (size_t a = 0; a < n_; ++a)
        for (size_t b = next_evening(a, 0); b < n_; b = next_evening(a, b + 1))
            swap(a, b);
}

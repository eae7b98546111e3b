// The formation solver's table and its pair tests, four members at a time.
#include "creatures/slot_swap_lanes.h"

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

} // namespace

void slot_swap_lanes::reset(size_t n) {
    n_ = n;
    stride_ = (n + 3) & ~size_t{3};
    px_.assign(stride_, 0.0f);
    py_.assign(stride_, 0.0f);
    sx_.assign(stride_, 0.0f);
    sy_.assign(stride_, 0.0f);
    // Past the members: a walk of minus infinity makes every test against the lane fail (its sums are
    // minus or plus infinity), and slot 0 keeps the lane's reads in the table.
    walk_.assign(stride_, -std::numeric_limits<float>::infinity());
    slotOf_.assign(stride_, 0);
    table_.resize(stride_ * stride_);
}

void slot_swap_lanes::set_member(size_t i, float px, float py, float sx, float sy) {
    px_[i] = px;
    py_[i] = py;
    sx_[i] = sx;
    sy_[i] = sy;
    slotOf_[i] = static_cast<uint32_t>(i);
}

void slot_swap_lanes::fill() {
    for (size_t i = 0; i < stride_; ++i) {
        float* row = &table_[i * stride_];
#if defined(__SSE2__)
        const __m128 px = _mm_set1_ps(px_[i]), py = _mm_set1_ps(py_[i]);
        for (size_t s = 0; s < stride_; s += 4)
            _mm_storeu_ps(row + s, walks_between(_mm_loadu_ps(&sx_[s]), _mm_loadu_ps(&sy_[s]), px, py));
#else
        for (size_t s = 0; s < stride_; ++s)
            row[s] = walk_between(sx_[s], sy_[s], px_[i], py_[i]);
#endif
    }
    for (size_t i = 0; i < n_; ++i)
        walk_[i] = walk_to(i, i);
}

bool slot_swap_lanes::wants(size_t x, size_t m) const {
    return walk_to(x, slotOf_[m]) + walk_to(m, slotOf_[x]) < walk_[x] + walk_[m];
}

#if defined(__SSE2__)
namespace {

// Lane k: x's walk to the slot of member base + k, and that member's walk to x's slot.
struct crossed_walks {
    __m128 mine;
    __m128 theirs;
};

crossed_walks crossed(const float* table, size_t stride, const uint32_t* slotOf, size_t x, size_t base) {
    const float* row = table + x * stride;
    const float* column = table + slotOf[x];
    const uint32_t* s = slotOf + base;
    return {_mm_setr_ps(row[s[0]], row[s[1]], row[s[2]], row[s[3]]),
            _mm_setr_ps(column[base * stride], column[(base + 1) * stride], column[(base + 2) * stride],
                        column[(base + 3) * stride])};
}

} // namespace
#endif

uint32_t slot_swap_lanes::wanting_mask(size_t x, size_t base) const {
#if defined(__SSE2__)
    const crossed_walks w = crossed(table_.data(), stride_, slotOf_.data(), x, base);
    const __m128 now = _mm_add_ps(_mm_set1_ps(walk_[x]), _mm_loadu_ps(&walk_[base]));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(w.mine, w.theirs), now)));
#else
    uint32_t mask = 0;
    for (size_t k = 0; k < 4; ++k)
        if (base + k < n_ && wants(x, base + k)) mask |= 1u << k;
    return mask;
#endif
}

size_t slot_swap_lanes::first_wanting(size_t x, size_t from) const {
    for (size_t base = from & ~size_t{3}; base < n_; base += 4)
        if (const uint32_t mask = wanting_mask(x, base) & lanes_from(from, base); mask != 0)
            return base + static_cast<size_t>(__builtin_ctz(mask));
    return n_;
}

void slot_swap_lanes::swap(size_t a, size_t b) {
    const float walkA = walk_to(a, slotOf_[b]), walkB = walk_to(b, slotOf_[a]);
    std::swap(slotOf_[a], slotOf_[b]);
    walk_[a] = walkA;
    walk_[b] = walkB;
}

uint32_t slot_swap_lanes::evening_mask(size_t a, size_t base) const {
#if defined(__SSE2__)
    const crossed_walks w = crossed(table_.data(), stride_, slotOf_.data(), a, base);
    const __m128 walkA = _mm_set1_ps(walk_[a]), walkB = _mm_loadu_ps(&walk_[base]);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 total = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(w.mine, w.theirs), walkA), walkB);
    const __m128 spread = _mm_and_ps(_mm_sub_ps(w.mine, w.theirs), magnitude);
    const __m128 even = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(total, magnitude), _mm_set1_ps(0.25f)),
                                   _mm_cmplt_ps(spread, _mm_sub_ps(walkA, walkB)));
    return static_cast<uint32_t>(_mm_movemask_ps(even));
#else
    uint32_t mask = 0;
    for (size_t k = 0; k < 4 && base + k < n_; ++k) {
        const size_t b = base + k;
        const float da = walk_to(a, slotOf_[b]), db = walk_to(b, slotOf_[a]);
        if (std::abs(da + db - walk_[a] - walk_[b]) < 0.25f && std::abs(da - db) < walk_[a] - walk_[b])
            mask |= 1u << k;
    }
    return mask;
#endif
}

void slot_swap_lanes::balance() {
    for (size_t a = 0; a < n_; ++a)
        for (size_t b = 0; b < n_;) {
            const size_t base = b & ~size_t{3};
            const uint32_t mask = evening_mask(a, base) & lanes_from(b, base);
            if (mask == 0) {
                b = base + 4;
                continue;
            }
            // A swap changes a's walk: the pairs after it are tested against the new one.
            const size_t hit = base + static_cast<size_t>(__builtin_ctz(mask));
            swap(a, hit);
            b = hit + 1;
        }
}

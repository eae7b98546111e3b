// The pixels a triangle covers in some rows, tested and shaded four side by side: coverage from the
// exact edge functions, the depth test of the four, then the pixel batch (four that all pass are
// shaded at once, the others gathered). Each pixel gets the weights, depth and test D3D9RasteriseRows
// and the one-pixel depth test give it, so the bytes are theirs.
#pragma once

#include "d3d9/d3d9_output_merger.h"
#include "d3d9/d3d9_pixel_batch.h"
#include "d3d9/d3d9_triangles.h"

#include <cstdint>
#include <cstdlib>

namespace d3d9covered {

// The pixels, one at a time.
template <D3D9DepthKind Kind>
uint64_t ShadeEachPixel(const D3D9Triangle& t, int32_t top, int32_t bottom, const D3D9OutputMerger& merger,
                        D3D9PixelBatch& batch) {
    uint64_t count = 0;
    D3D9RasteriseRows(t, top, bottom, [&](int32_t x, int32_t y, float w0, float w1, float w2) {
        const float z = w0 * t.z[0] + w1 * t.z[1] + w2 * t.z[2];
        if (!merger.TestDepthStencilAs<Kind>(x, y, z)) return;
        batch.Add(x, y, z, w0, w1, w2);
        ++count;
    });
    return count;
}

#if defined(__SSE2__)
// Whether every edge value the lanes meet, and the weights made from them, stay within 2^51, where
// two 64-bit lanes convert to doubles exactly (FloatsOf): corners and pixels within 2^16 pixels.
inline bool FitsLanes(const D3D9Triangle& t) {
    constexpr int64_t Limit = int64_t{1} << 24; // 1/256 pixel
    for (size_t i = 0; i < 3; ++i)
        if (std::llabs(t.x[i]) >= Limit || std::llabs(t.y[i]) >= Limit) return false;
    return t.left >= 0 && t.top >= 0 && (int64_t{t.right} + 4) * 256 < Limit && int64_t{t.bottom} * 256 < Limit;
}

// Four 64-bit integers below 2^51 in size, lanes 0 and 1 in low, 2 and 3 in high, as floats rounded
// as static_cast<float> rounds them: exact as doubles (the integer added into the mantissa of
// 1.5 * 2^52), then rounded once.
inline __m128 FloatsOf(__m128i low, __m128i high) {
    const __m128i magic = _mm_set1_epi64x(0x4338000000000000);
    const __m128d offset = _mm_set1_pd(6755399441055744.0);
    const __m128d a = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(low, magic)), offset);
    const __m128d b = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(high, magic)), offset);
    return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
}

// One edge function at four pixels side by side.
struct EdgeLanes {
    __m128i low, high;
    EdgeLanes(int64_t value, int64_t step)
        : low(_mm_set_epi64x(value + step, value)), high(_mm_set_epi64x(value + 3 * step, value + 2 * step)) {}
    void Add(__m128i step) {
        low = _mm_add_epi64(low, step);
        high = _mm_add_epi64(high, step);
    }
};
#endif

} // namespace d3d9covered

// Tests and shades the pixels triangle t covers in rows [top, bottom), with the batch begun on t and
// flushed after; the number that passed.
template <D3D9DepthKind Kind>
uint64_t D3D9ShadeCoveredRows(const D3D9Triangle& t, int32_t top, int32_t bottom, const D3D9OutputMerger& merger,
                              D3D9PixelBatch& batch) {
    top = top > t.top ? top : t.top;
    bottom = bottom < t.bottom ? bottom : t.bottom;
    if (top >= bottom || t.left >= t.right) return 0;
    batch.Begin(t);
    uint64_t count = 0;
#if defined(__SSE2__)
    using d3d9covered::EdgeLanes;
    if (!d3d9covered::FitsLanes(t)) {
        count = d3d9covered::ShadeEachPixel<Kind>(t, top, bottom, merger, batch);
        batch.Flush();
        return count;
    }
    std::array<int64_t, 3> origin, stepX, stepY;
    D3D9EdgeFunctions(t, t.left, top, origin, stepX, stepY);
    __m128i fourSteps[3], weightBias[3];
    for (size_t k = 0; k < 3; ++k) {
        fourSteps[k] = _mm_set1_epi64x(4 * stepX[k]);
        weightBias[k] = _mm_set1_epi64x(1 - t.tieBias[k]);
    }
    const __m128 inverseArea = _mm_set1_ps(t.inverseArea);
    const __m128 z0 = _mm_set1_ps(t.z[0]), z1 = _mm_set1_ps(t.z[1]), z2 = _mm_set1_ps(t.z[2]);
    // Narrow triangles test their whole box; wide ones start and end each row where the edges say.
    constexpr int64_t ScanWidth = 8;
    const int64_t width = t.right - t.left;
    for (int32_t y = top; y < bottom; ++y) {
        int64_t first = 0, end = width;
        if (width > ScanWidth) D3D9CoveredSpan(origin, stepX, width, first, end);
        EdgeLanes e[3] = {{origin[0] + stepX[0] * first, stepX[0]},
                          {origin[1] + stepX[1] * first, stepX[1]},
                          {origin[2] + stepX[2] * first, stepX[2]}};
        for (int64_t n = first; n < end; n += 4) {
            const int inRow = end - n >= 4 ? 0xF : (1 << static_cast<int>(end - n)) - 1;
            const __m128i signLow = _mm_or_si128(_mm_or_si128(e[0].low, e[1].low), e[2].low);
            const __m128i signHigh = _mm_or_si128(_mm_or_si128(e[0].high, e[1].high), e[2].high);
            const int outside = _mm_movemask_pd(_mm_castsi128_pd(signLow)) |
                                (_mm_movemask_pd(_mm_castsi128_pd(signHigh)) << 2);
            const int covered = inRow & ~outside;
            if (covered != 0) {
                using d3d9covered::FloatsOf;
                auto weight = [&](size_t k) {
                    return _mm_mul_ps(FloatsOf(_mm_add_epi64(e[k].low, weightBias[k]),
                                               _mm_add_epi64(e[k].high, weightBias[k])),
                                      inverseArea);
                };
                const __m128 w0 = weight(0), w1 = weight(1), w2 = weight(2);
                const __m128 z =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, z0), _mm_mul_ps(w1, z1)), _mm_mul_ps(w2, z2));
                const auto x = static_cast<int32_t>(t.left + n);
                const int pass = merger.TestFourAs<Kind>(x, y, z, covered);
                if (pass == 0xF) {
                    batch.AddFour(x, y, {z}, {w0}, {w1}, {w2});
                } else if (pass != 0) {
                    alignas(16) float zs[4], w0s[4], w1s[4], w2s[4];
                    _mm_store_ps(zs, z);
                    _mm_store_ps(w0s, w0);
                    _mm_store_ps(w1s, w1);
                    _mm_store_ps(w2s, w2);
                    for (int i = 0; i < 4; ++i)
                        if (pass >> i & 1) batch.Add(x + i, y, zs[i], w0s[i], w1s[i], w2s[i]);
                }
                // Bits set in each four-bit mask (no population count instruction is assumed).
                constexpr uint8_t Bits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
                count += Bits[pass];
            }
            for (size_t k = 0; k < 3; ++k)
                e[k].Add(fourSteps[k]);
        }
        for (size_t k = 0; k < 3; ++k)
            origin[k] += stepY[k];
    }
#else
    count = d3d9covered::ShadeEachPixel<Kind>(t, top, bottom, merger, batch);
#endif
    batch.Flush();
    return count;
}

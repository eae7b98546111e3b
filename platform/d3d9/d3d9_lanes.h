// Four pixels' values at once, one pixel a lane, for the four-wide forms of the busy pixel shaders.
// Every operation does in each lane what the one-pixel code does with floats (the same operations in
// the same order, no fused multiply-add), so a four-wide shader gives each pixel the same bytes.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct D3D9PixelFloats {
#if defined(__SSE2__)
    __m128 v;
    static D3D9PixelFloats All(float f) {
        return {_mm_set1_ps(f)};
    }
    float operator[](int i) const {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return f[i];
    }
    static D3D9PixelFloats Of(const float (&f)[4]) { return {_mm_loadu_ps(f)}; }
    void Store(float (&f)[4]) const { _mm_storeu_ps(f, v); }
#else
    std::array<float, 4> v;
    static D3D9PixelFloats All(float f) {
        return {{f, f, f, f}};
    }
    float operator[](int i) const {
        return v[static_cast<size_t>(i)];
    }
    static D3D9PixelFloats Of(const float (&f)[4]) { return {{f[0], f[1], f[2], f[3]}}; }
    void Store(float (&f)[4]) const {
        for (size_t i = 0; i < 4; ++i)
            f[i] = v[i];
    }
#endif
};

#if defined(__SSE2__)
inline D3D9PixelFloats operator+(D3D9PixelFloats a, D3D9PixelFloats b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline D3D9PixelFloats operator-(D3D9PixelFloats a, D3D9PixelFloats b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline D3D9PixelFloats operator*(D3D9PixelFloats a, D3D9PixelFloats b) {
    return {_mm_mul_ps(a.v, b.v)};
}
inline D3D9PixelFloats operator/(D3D9PixelFloats a, D3D9PixelFloats b) {
    return {_mm_div_ps(a.v, b.v)};
}
// std::fmax(a, 0.0f): NaN gives 0.
inline D3D9PixelFloats AtLeastZero(D3D9PixelFloats a) {
    return {_mm_max_ps(a.v, _mm_setzero_ps())};
}
// Lanes where a > 0 take yes, the others no.
inline D3D9PixelFloats WherePositive(D3D9PixelFloats a, D3D9PixelFloats yes, D3D9PixelFloats no) {
    const __m128 positive = _mm_cmpgt_ps(a.v, _mm_setzero_ps());
    return {_mm_or_ps(_mm_and_ps(positive, yes.v), _mm_andnot_ps(positive, no.v))};
}
inline D3D9PixelFloats SquareRoot(D3D9PixelFloats a) {
    return {_mm_sqrt_ps(a.v)};
}
// std::fmin(a, 1.0f) for a that is not NaN.
inline D3D9PixelFloats AtMostOne(D3D9PixelFloats a) {
    return {_mm_min_ps(a.v, _mm_set1_ps(1.0f))};
}
inline bool AllPositive(D3D9PixelFloats a) {
    return _mm_movemask_ps(_mm_cmpgt_ps(a.v, _mm_setzero_ps())) == 0xF;
}
inline bool AnyPositive(D3D9PixelFloats a) {
    return _mm_movemask_ps(_mm_cmpgt_ps(a.v, _mm_setzero_ps())) != 0;
}
#else
template <class F> D3D9PixelFloats EachLane(D3D9PixelFloats a, D3D9PixelFloats b, F f) {
    return {{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
}
inline D3D9PixelFloats operator+(D3D9PixelFloats a, D3D9PixelFloats b) {
    return EachLane(a, b, [](float x, float y) { return x + y; });
}
inline D3D9PixelFloats operator-(D3D9PixelFloats a, D3D9PixelFloats b) {
    return EachLane(a, b, [](float x, float y) { return x - y; });
}
inline D3D9PixelFloats operator*(D3D9PixelFloats a, D3D9PixelFloats b) {
    return EachLane(a, b, [](float x, float y) { return x * y; });
}
inline D3D9PixelFloats operator/(D3D9PixelFloats a, D3D9PixelFloats b) {
    return EachLane(a, b, [](float x, float y) { return x / y; });
}
inline D3D9PixelFloats AtLeastZero(D3D9PixelFloats a) {
    return EachLane(a, a, [](float x, float) { return std::fmax(x, 0.0f); });
}
inline D3D9PixelFloats WherePositive(D3D9PixelFloats a, D3D9PixelFloats yes, D3D9PixelFloats no) {
    D3D9PixelFloats out;
    for (size_t i = 0; i < 4; ++i)
        out.v[i] = a.v[i] > 0 ? yes.v[i] : no.v[i];
    return out;
}
inline D3D9PixelFloats SquareRoot(D3D9PixelFloats a) {
    return EachLane(a, a, [](float x, float) { return std::sqrt(x); });
}
inline D3D9PixelFloats AtMostOne(D3D9PixelFloats a) {
    return EachLane(a, a, [](float x, float) { return std::fmin(x, 1.0f); });
}
inline bool AllPositive(D3D9PixelFloats a) {
    return a.v[0] > 0 && a.v[1] > 0 && a.v[2] > 0 && a.v[3] > 0;
}
inline bool AnyPositive(D3D9PixelFloats a) {
    return a.v[0] > 0 || a.v[1] > 0 || a.v[2] > 0 || a.v[3] > 0;
}
#endif

// Four pixels' four-component values: lane i of x, y, z and w is pixel i's vector.
struct D3D9Vec4Lanes {
    D3D9PixelFloats x, y, z, w;
    static D3D9Vec4Lanes All(const D3D9Vec4& a) {
        return {D3D9PixelFloats::All(a.x), D3D9PixelFloats::All(a.y), D3D9PixelFloats::All(a.z),
                D3D9PixelFloats::All(a.w)};
    }
    D3D9Vec4 Pixel(int i) const { return {x[i], y[i], z[i], w[i]}; }
};

inline D3D9Vec4Lanes operator+(const D3D9Vec4Lanes& a, const D3D9Vec4Lanes& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline D3D9Vec4Lanes operator*(const D3D9Vec4Lanes& a, const D3D9Vec4Lanes& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline D3D9Vec4Lanes operator*(const D3D9Vec4Lanes& a, D3D9PixelFloats s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline D3D9PixelFloats Dot3(const D3D9Vec4Lanes& a, const D3D9Vec4Lanes& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Four pixels as four vectors and back.
inline D3D9Vec4Lanes D3D9LanesOf(const std::array<D3D9Vec4, 4>& pixels) {
#if defined(__SSE2__)
    __m128 a = _mm_loadu_ps(&pixels[0].x), b = _mm_loadu_ps(&pixels[1].x), c = _mm_loadu_ps(&pixels[2].x),
           d = _mm_loadu_ps(&pixels[3].x);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {{a}, {b}, {c}, {d}};
#else
    D3D9Vec4Lanes out;
    for (size_t i = 0; i < 4; ++i) {
        out.x.v[i] = pixels[i].x;
        out.y.v[i] = pixels[i].y;
        out.z.v[i] = pixels[i].z;
        out.w.v[i] = pixels[i].w;
    }
    return out;
#endif
}

inline std::array<D3D9Vec4, 4> D3D9PixelsOf(const D3D9Vec4Lanes& lanes) {
    std::array<D3D9Vec4, 4> pixels;
#if defined(__SSE2__)
    __m128 a = lanes.x.v, b = lanes.y.v, c = lanes.z.v, d = lanes.w.v;
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(&pixels[0].x, a);
    _mm_storeu_ps(&pixels[1].x, b);
    _mm_storeu_ps(&pixels[2].x, c);
    _mm_storeu_ps(&pixels[3].x, d);
#else
    for (int i = 0; i < 4; ++i)
        pixels[static_cast<size_t>(i)] = lanes.Pixel(i);
#endif
    return pixels;
}

// The varyings of four pixels.
struct D3D9VaryingLanes {
    std::array<D3D9Vec4Lanes, D3D9VaryingCount> varyings;
    const D3D9Vec4Lanes& operator[](size_t k) const { return varyings[k]; }
    D3D9Vec4Lanes& operator[](size_t k) { return varyings[k]; }
};

// The one-pixel forms of the lane operations above, so that a pixel shader written once as a template
// over its value types (D3D9PixelTypes) is the one-pixel shader and its four-wide form alike.
inline float AtLeastZero(float a) { return std::fmax(a, 0.0f); }
inline float WherePositive(float a, float yes, float no) { return a > 0 ? yes : no; }
inline float SquareRoot(float a) { return std::sqrt(a); }
inline float AtMostOne(float a) { return std::fmin(a, 1.0f); }
inline bool AllPositive(float a) { return a > 0; }
inline bool AnyPositive(float a) { return a > 0; }
inline D3D9Vec4 WherePositive(float a, const D3D9Vec4& yes, const D3D9Vec4& no) { return a > 0 ? yes : no; }
inline D3D9Vec4Lanes WherePositive(D3D9PixelFloats a, const D3D9Vec4Lanes& yes, const D3D9Vec4Lanes& no) {
    return {WherePositive(a, yes.x, no.x), WherePositive(a, yes.y, no.y), WherePositive(a, yes.z, no.z),
            WherePositive(a, yes.w, no.w)};
}

// A pixel shader's value types by its result: one pixel (D3D9Vec4) or four (D3D9Vec4Lanes). Spread
// gives every lane the same value.
template <class Vec> struct D3D9PixelTypes;
template <> struct D3D9PixelTypes<D3D9Vec4> {
    using Float = float;
    using Varyings = std::array<D3D9Vec4, D3D9VaryingCount>;
    static float Spread(float f) { return f; }
    static D3D9Vec4 Spread(const D3D9Vec4& a) { return a; }
};
template <> struct D3D9PixelTypes<D3D9Vec4Lanes> {
    using Float = D3D9PixelFloats;
    using Varyings = D3D9VaryingLanes;
    static D3D9PixelFloats Spread(float f) { return D3D9PixelFloats::All(f); }
    static D3D9Vec4Lanes Spread(const D3D9Vec4& a) { return D3D9Vec4Lanes::All(a); }
};

// The one-pixel and four-wide forms of a pixel shader template whose last parameter is the value type,
// for a D3D9PixelShaderEntry: QM_PIXEL_FORMS(SplatterPixel, Above, 1).
#define QM_PIXEL_FORMS(function, ...)                                                                         \
    &function<__VA_ARGS__ __VA_OPT__(, ) D3D9Vec4>, &function<__VA_ARGS__ __VA_OPT__(, ) D3D9Vec4Lanes>

// Triangles from clip space to covered pixels: clipping against the near and far planes and a guard
// band, culling, and coverage with exact integer edge functions.
//
// Coverage is decided at pixel centres, which lie on whole screen coordinates as the platform places
// them, in fixed point of 1/256 pixel; edges shared by two triangles cover each pixel once (a pixel
// centre on an edge belongs to the triangle for which the edge is a top or left one). Every
// pixel's values come from the triangle alone, never from where a row or band started: any split of
// the rows between threads gives the same bytes.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

struct D3D9ClipVertex {
    D3D9Vec4 position;
    std::array<D3D9Vec4, D3D9VaryingCount> varyings;
};

// From clip space to the target: the viewport, and the rectangle pixels may be written in.
struct D3D9ScreenMap {
    double x = 0, y = 0, width = 1, height = 1;
    float minZ = 0, maxZ = 1;
    int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
};

struct D3D9Triangle {
    std::array<int64_t, 3> x, y; // 1/256 pixel
    std::array<float, 3> z, inverseW;
    std::array<std::array<D3D9Vec4, D3D9VaryingCount>, 3> varyings; // divided by w
    float inverseArea;
    std::array<int64_t, 3> tieBias; // 1 where an edge keeps the pixel centres it passes through
    int32_t left, top, right, bottom; // covered pixels lie in [left, right) x [top, bottom)
};

// Clips the triangle a, b, c and appends what is left, unless culled (D3DRS_CULLMODE: clockwise on
// the screen is front). Non-finite positions and zero-area triangles draw nothing.
void D3D9SetUpTriangle(const D3D9ClipVertex& a, const D3D9ClipVertex& b, const D3D9ClipVertex& c,
                       const D3D9ScreenMap& screen, uint32_t cullMode, uint32_t varyings,
                       std::vector<D3D9Triangle>& out);

// A vertex on the screen: false for positions that are not finite, behind the eye or far off.
bool D3D9ToScreen(const D3D9ClipVertex& v, const D3D9ScreenMap& screen, double& x, double& y, float& z);

// The pixels n = 0, 1, ... of a row where every edge value origin[k] + step[k] * n is not negative:
// [first, end), first at most width, empty when first >= end. Exact integer bounds, so the pixels are those a test of
// every pixel would find.
inline void D3D9CoveredSpan(const std::array<int64_t, 3>& origin, const std::array<int64_t, 3>& step, int64_t width,
                            int64_t& first, int64_t& end) {
    first = 0;
    end = width;
    for (int k = 0; k < 3; ++k) {
        const int64_t o = origin[k], s = step[k];
        if (s > 0) {
            if (o < 0) first = std::max(first, (-o + s - 1) / s);
        } else if (s < 0) {
            end = o < 0 ? 0 : std::min(end, o / -s + 1);
        } else if (o < 0) {
            end = 0;
        }
    }
    // An edge that turns positive far to the right leaves the row empty.
    first = std::min(first, width);
}

// The edge functions at the pixel (left, top) and their steps a pixel right and a row down: edge k
// runs from vertex k+1 to vertex k+2 and weighs vertex k; a pixel is covered where none is negative.
inline void D3D9EdgeFunctions(const D3D9Triangle& t, int32_t left, int32_t top, std::array<int64_t, 3>& origin,
                              std::array<int64_t, 3>& stepX, std::array<int64_t, 3>& stepY) {
    const int64_t px = int64_t{left} * 256, py = int64_t{top} * 256;
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        const int64_t dx = t.x[b] - t.x[a], dy = t.y[b] - t.y[a];
        stepX[k] = -dy * 256;
        stepY[k] = dx * 256;
        origin[k] = dx * (py - t.y[a]) - dy * (px - t.x[a]) + t.tieBias[k] - 1;
    }
}

// The barycentric weights of the pixels the triangle covers in rows [top, bottom), row by row
// from the left: shade(x, y, w0, w1, w2).
template <class Shade>
void D3D9RasteriseRows(const D3D9Triangle& t, int32_t top, int32_t bottom, Shade&& shade) {
    top = top > t.top ? top : t.top;
    bottom = bottom < t.bottom ? bottom : t.bottom;
    if (top >= bottom || t.left >= t.right) return;
    std::array<int64_t, 3> stepX, stepY, origin;
    D3D9EdgeFunctions(t, t.left, top, origin, stepX, stepY);
    // Wide triangles leave much of their box empty: their rows start and end where the edges say.
    constexpr int32_t ScanWidth = 16;
    const int64_t width = t.right - t.left;
    for (int32_t y = top; y < bottom; ++y) {
        int64_t first = 0, end = width;
        if (width > ScanWidth) D3D9CoveredSpan(origin, stepX, width, first, end);
        int64_t e0 = origin[0] + stepX[0] * first, e1 = origin[1] + stepX[1] * first,
                e2 = origin[2] + stepX[2] * first;
        for (auto x = static_cast<int32_t>(t.left + first); x < t.left + end; ++x) {
            if ((e0 | e1 | e2) >= 0)
                shade(x, y, static_cast<float>(e0 + 1 - t.tieBias[0]) * t.inverseArea,
                      static_cast<float>(e1 + 1 - t.tieBias[1]) * t.inverseArea,
                      static_cast<float>(e2 + 1 - t.tieBias[2]) * t.inverseArea);
            e0 += stepX[0];
            e1 += stepX[1];
            e2 += stepX[2];
        }
        origin[0] += stepY[0];
        origin[1] += stepY[1];
        origin[2] += stepY[2];
    }
}

// Clipping and set-up of triangles for the software rasteriser.
#include "d3d9/d3d9_triangles.h"

#include "d3d9/d3d9_types.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

namespace {

// Screen positions stay within this many pixels of the viewport's centre after clipping, so that
// fixed-point edge products stay far inside 64 bits.
constexpr double GuardPixels = 16384.0;
// Positions farther out than this (a viewport placed far off the target) are not drawn at all.
constexpr double MaxScreen = double(1 << 21);
constexpr float MinW = 1.0e-6f;
constexpr size_t MaxClipped = 12;

bool Finite(const D3D9Vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The planes a vertex must lie on the positive side of (or on).
struct Plane {
    float x, y, z, w, offset;
    float Distance(const D3D9Vec4& p) const { return x * p.x + y * p.y + z * p.z + w * p.w - offset; }
};

D3D9ClipVertex Between(const D3D9ClipVertex& a, const D3D9ClipVertex& b, float t, uint32_t varyings) {
    D3D9ClipVertex v;
    v.position = a.position + (b.position - a.position) * t;
    for (uint32_t i = 0; i < varyings; ++i)
        v.varyings[i] = a.varyings[i] + (b.varyings[i] - a.varyings[i]) * t;
    return v;
}

// Sutherland-Hodgman against one plane; the polygon stays convex.
size_t ClipPolygon(const D3D9ClipVertex* in, size_t count, const Plane& plane, D3D9ClipVertex* out,
                   uint32_t varyings) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const D3D9ClipVertex& a = in[i];
        const D3D9ClipVertex& b = in[(i + 1) % count];
        const float da = plane.Distance(a.position), db = plane.Distance(b.position);
        if (da >= 0 && n < MaxClipped) out[n++] = a;
        if ((da >= 0) != (db >= 0) && n < MaxClipped) out[n++] = Between(a, b, da / (da - db), varyings);
    }
    return n;
}

} // namespace

bool D3D9ToScreen(const D3D9ClipVertex& v, const D3D9ScreenMap& screen, double& x, double& y, float& z) {
    const D3D9Vec4& p = v.position;
    if (!Finite(p) || !(p.w > 0)) return false;
    const double inverse = 1.0 / p.w;
    x = screen.x + (p.x * inverse + 1.0) * 0.5 * screen.width;
    y = screen.y + (1.0 - p.y * inverse) * 0.5 * screen.height;
    z = screen.minZ + static_cast<float>(p.z * inverse) * (screen.maxZ - screen.minZ);
    return std::abs(x) < MaxScreen && std::abs(y) < MaxScreen;
}

namespace {

// Draws the convex polygon (corners in order, inside every clip plane) as a fan of triangles.
void SetUpPolygon(const D3D9ClipVertex* const* polygon, size_t count, const D3D9ScreenMap& screen,
                  uint32_t cullMode, uint32_t varyings, std::vector<D3D9Triangle>& out) {
    // Project every corner once.
    struct Corner {
        int64_t x, y;
        float z, inverseW;
    };
    Corner corners[MaxClipped];
    for (size_t i = 0; i < count; ++i) {
        const D3D9ClipVertex& v = *polygon[i];
        double x, y;
        float z;
        if (!D3D9ToScreen(v, screen, x, y, z)) return;
        corners[i] = {std::llround(x * 256.0), std::llround(y * 256.0), z, 1.0f / v.position.w};
    }
    for (size_t i = 1; i + 1 < count; ++i) {
        size_t k[3] = {0, i, i + 1};
        const int64_t area = (corners[k[1]].x - corners[k[0]].x) * (corners[k[2]].y - corners[k[0]].y) -
                             (corners[k[2]].x - corners[k[0]].x) * (corners[k[1]].y - corners[k[0]].y);
        if (area == 0) continue;
        if ((cullMode == D3DCULL_CCW && area < 0) || (cullMode == D3DCULL_CW && area > 0)) continue;
        if (area < 0) std::swap(k[1], k[2]);
        D3D9Triangle& t = out.emplace_back();
        int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        for (int j = 0; j < 3; ++j) {
            const Corner& corner = corners[k[j]];
            const D3D9ClipVertex& v = *polygon[k[j]];
            t.x[j] = corner.x;
            t.y[j] = corner.y;
            t.z[j] = corner.z;
            t.inverseW[j] = corner.inverseW;
            for (uint32_t n = 0; n < varyings; ++n)
                t.varyings[j][n] = v.varyings[n] * corner.inverseW;
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
            minY = std::min(minY, corner.y);
            maxY = std::max(maxY, corner.y);
        }
        t.inverseArea = static_cast<float>(1.0 / static_cast<double>(std::abs(area)));
        for (int e = 0; e < 3; ++e) {
            const int64_t dx = t.x[(e + 2) % 3] - t.x[(e + 1) % 3], dy = t.y[(e + 2) % 3] - t.y[(e + 1) % 3];
            // Clockwise on the screen, a left edge runs up and a top edge runs right.
            t.tieBias[e] = dy < 0 || (dy == 0 && dx > 0) ? 1 : 0;
        }
        // Pixels whose centres can lie inside: centre x in [min, max].
        auto firstPixel = [](int64_t fixed) { return (fixed + 255) >> 8; };
        auto endPixel = [](int64_t fixed) { return (fixed >> 8) + 1; };
        t.left = static_cast<int32_t>(std::max<int64_t>(firstPixel(minX), screen.clipLeft));
        t.right = static_cast<int32_t>(std::min<int64_t>(endPixel(maxX), screen.clipRight));
        t.top = static_cast<int32_t>(std::max<int64_t>(firstPixel(minY), screen.clipTop));
        t.bottom = static_cast<int32_t>(std::min<int64_t>(endPixel(maxY), screen.clipBottom));
        if (t.left >= t.right || t.top >= t.bottom) out.pop_back();
    }
}

// Clips a, b, c against the planes one by one, then sets up what is left.
void ClipAndSetUp(const D3D9ClipVertex& a, const D3D9ClipVertex& b, const D3D9ClipVertex& c,
                  std::span<const Plane> planes, const D3D9ScreenMap& screen, uint32_t cullMode, uint32_t varyings,
                  std::vector<D3D9Triangle>& out) {
    D3D9ClipVertex buffers[2][MaxClipped];
    buffers[0][0] = a;
    buffers[0][1] = b;
    buffers[0][2] = c;
    size_t count = 3;
    int current = 0;
    for (const Plane& plane : planes) {
        if (std::all_of(buffers[current], buffers[current] + count,
                        [&](const D3D9ClipVertex& v) { return plane.Distance(v.position) >= 0; }))
            continue;
        count = ClipPolygon(buffers[current], count, plane, buffers[1 - current], varyings);
        current = 1 - current;
        if (count < 3) return;
    }
    const D3D9ClipVertex* polygon[MaxClipped];
    for (size_t i = 0; i < count; ++i)
        polygon[i] = &buffers[current][i];
    SetUpPolygon(polygon, count, screen, cullMode, varyings, out);
}

} // namespace

void D3D9SetUpTriangle(const D3D9ClipVertex& a, const D3D9ClipVertex& b, const D3D9ClipVertex& c,
                       const D3D9ScreenMap& screen, uint32_t cullMode, uint32_t varyings,
                       std::vector<D3D9Triangle>& out) {
    if (!Finite(a.position) || !Finite(b.position) || !Finite(c.position)) return;
    const float guardX = static_cast<float>(2.0 * GuardPixels / screen.width);
    const float guardY = static_cast<float>(2.0 * GuardPixels / screen.height);
    // Near (z >= 0), far (z <= w), w above zero, and the guard band in x and y.
    const Plane planes[] = {{0, 0, 1, 0, 0},       {0, 0, -1, 1, 0},       {0, 0, 0, 1, MinW},
                            {-1, 0, 0, guardX, 0}, {1, 0, 0, guardX, 0},   {0, -1, 0, guardY, 0},
                            {0, 1, 0, guardY, 0}};
    // Most triangles lie inside every plane and are set up from their own corners, without copies.
    const bool inside = std::all_of(std::begin(planes), std::end(planes), [&](const Plane& plane) {
        return plane.Distance(a.position) >= 0 && plane.Distance(b.position) >= 0 && plane.Distance(c.position) >= 0;
    });
    if (!inside) {
        ClipAndSetUp(a, b, c, planes, screen, cullMode, varyings, out);
        return;
    }
    const D3D9ClipVertex* polygon[3] = {&a, &b, &c};
    SetUpPolygon(polygon, 3, screen, cullMode, varyings, out);
}

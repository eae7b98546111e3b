// GMarkerObject's collision footprint: a circle or a rotated rectangle from the template, stamped as
// blocked into the path map and added to the marker list's box.
#include "objects/g_marker_object.h"

#include "path/gpathmap.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

// One path cell: no footprint is smaller in radius or half extent.
constexpr float MinimumExtent = 8.0f;
constexpr float CellsPerUnit = 0.125f;

using Corners = std::array<path_point2, 4>;

float CircleRadius(const GMarkerObjectTemplate& t, const std::array<float, 3>& scale) {
    const float r = t.CollisionRadius * (scale[0] >= scale[1] ? scale[0] : scale[1]);
    return r > MinimumExtent ? r : MinimumExtent;
}

// The rectangle's corners in world units; none when the frame is undefined (no ground-plane forward,
// or a scale that is not positive), which stamps and bounds nothing.
std::optional<Corners> RectangleCorners(const GMarkerObject& marker) {
    const GMarkerObjectTemplate& t = marker.MarkerTemplate();
    const float sx = marker.Scale[0], sy = marker.Scale[1];
    const float length =
        std::sqrt(marker.Forward[0] * marker.Forward[0] + marker.Forward[1] * marker.Forward[1]);
    if (!(length > 0.0f) || !(sx > 0.0f) || !(sy > 0.0f) || !std::isfinite(length)) return std::nullopt;
    const float nx = marker.Forward[0] / length, ny = marker.Forward[1] / length;
    const float ax = sx * nx, ay = sx * ny;  // along forward
    const float bx = sy * -ny, by = sy * nx; // along the side
    const float cx = marker.x + t.CollisionOffsetX * ax + t.CollisionOffsetY * bx;
    const float cy = marker.y + t.CollisionOffsetX * ay + t.CollisionOffsetY * by;
    const float minA = MinimumExtent / sx, minB = MinimumExtent / sy;
    const float a = t.CollisionHalfWidth > minA ? t.CollisionHalfWidth : minA;
    const float b = t.CollisionHalfLength > minB ? t.CollisionHalfLength : minB;
    return Corners{{{cx - a * ax - b * bx, cy - a * ay - b * by},
                    {cx - a * ax + b * bx, cy - a * ay + b * by},
                    {cx + a * ax + b * bx, cy + a * ay + b * by},
                    {cx + a * ax - b * bx, cy + a * ay - b * by}}};
}

void Extend(std::array<float, 4>& box, float px, float py) {
    if (px < box[0]) box[0] = px;
    if (py < box[1]) box[1] = py;
    if (px > box[2]) box[2] = px;
    if (py > box[3]) box[3] = py;
}

} // namespace

void GMarkerObject::StampCollision(gpathmap& pathMap) {
    const GMarkerObjectTemplate& t = MarkerTemplate();
    if (static_cast<uint32_t>(MapLevel) > 1) return;
    cpathmap_grid& grid = pathMap.grid(MapLevel);
    if (t.CollisionKind == GMarkerObjectTemplate::Rectangle) {
        const std::optional<Corners> corners = RectangleCorners(*this);
        if (!corners) return;
        Corners cells = *corners;
        for (path_point2& p : cells) {
            p.x *= CellsPerUnit;
            p.y *= CellsPerUnit;
        }
        grid.fill_quad(cells[0], cells[1], cells[2], cells[3]);
    } else if (t.CollisionKind == GMarkerObjectTemplate::Circle) {
        if (!(Scale[0] > 0.0f) && !(Scale[1] > 0.0f)) return;
        grid.fill_circle({x * CellsPerUnit, y * CellsPerUnit}, CircleRadius(t, Scale) * CellsPerUnit, 0);
    }
}

void GMarkerObject::AddToCellBounds(std::array<float, 4>& box) const {
    const GMarkerObjectTemplate& t = MarkerTemplate();
    if (t.CollisionKind == GMarkerObjectTemplate::Rectangle) {
        if (const std::optional<Corners> corners = RectangleCorners(*this))
            for (const path_point2& p : *corners)
                Extend(box, p.x, p.y);
        else
            Extend(box, x, y);
        return;
    }
    const float r = CircleRadius(t, Scale);
    Extend(box, x - r, y - r);
    Extend(box, x + r, y + r);
}

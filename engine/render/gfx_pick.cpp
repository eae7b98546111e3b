// The pick ray and the object reference text.
#include "render/gfx_pick.h"

#include "render/gfx_scene.h"
#include "stx/camera.h"

#include <algorithm>
#include <charconv>

// Turns a clip-space point into a pick ray, and converts between a picked object and its text. The
// text functions use the same field order, so a formatted record whose player slot is in range
// parses back to the same five numbers.
GFXPickRay MakePickRay(const GCamera& camera, float clipX, float clipY) {
    // The projection scales the side and up rows by 2 x scale, hence the halves here.
    const auto direction =
        stx::math::normalize(camera.forward + camera.side * (clipX * 0.5f / camera.xScale) +
                             camera.up * (clipY * 0.5f / camera.yScale));
    const float nearDistance = std::max(camera.nearDistance, GFXPickSmallestNear);
    GFXPickRay ray;
    ray.origin = {camera.position.x, camera.position.y, camera.position.z};
    ray.direction = {direction.x, direction.y, direction.z};
    ray.depthNormal = {camera.forward.x, camera.forward.y, camera.forward.z};
    // Adding this to the dot product of forward and a point gives the depth beyond the near plane:
    // with the eye at the origin and near distance 8, a point 20 ahead has depth 12.
    ray.depthDistance = -stx::math::dot(camera.forward, camera.position) - nearDistance;
    const GCamera::plane* rows = camera.ViewProjection();
    for (int r = 0; r < 4; ++r) {
        ray.projection[r * 4] = rows[r].x;
        ray.projection[r * 4 + 1] = rows[r].y;
        ray.projection[r * 4 + 2] = rows[r].z;
        ray.projection[r * 4 + 3] = rows[r].w;
    }
    ray.clipX = clipX;
    ray.clipY = clipY;
    return ray;
}

std::string FormatPickResult(uint32_t mapIndex, const GFXPickRecord& record) {
    return std::to_string(mapIndex) + ',' + std::to_string(record.sectionX) + ',' +
           std::to_string(record.sectionY) + ',' + std::to_string(record.player) + ',' +
           std::to_string(record.objectId);
}

std::optional<GFXObjectRef> ParseObjectRef(std::string_view text) {
    uint32_t values[5];
    size_t start = 0;
    for (int part = 0; part < 5; ++part) {
        // The last part runs to the end of the text, so a sixth number leaves a comma inside it
        // and fails the stop check below.
        const size_t end = part < 4 ? text.find(',', start) : text.size();
        // Too few commas give npos, and an empty part, as in "1,,2", gives end equal to start.
        if (end == std::string_view::npos || end == start) return std::nullopt;
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        // from_chars takes no sign for unsigned values and reports overflow.
        const auto [stop, error] = std::from_chars(first, last, values[part]);
        if (error != std::errc{} || stop != last) return std::nullopt;
        start = end + 1;
    }
    const GFXObjectRef ref{values[0], values[1], values[2], values[3], values[4]};
    if (ref.player >= GFXPlayerSlots) return std::nullopt;
    return ref;
}

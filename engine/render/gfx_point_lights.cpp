// Ranking the point lights that reach a section or a twin.
#include "render/gfx_point_lights.h"

#include "render/gfx_light_object.h"
#include "render/gfx_scene.h"

#include <algorithm>
#include <cmath>

namespace {

// Half the diagonal of a 512-unit section.
constexpr float HalfSectionDiagonal = 362.0387f;
constexpr float SectionSize = 512.0f;

// Both indices must already lie inside the grid, as nothing checks them here. The next link is
// read after the visit returns, so a visitor must not unlink the twin it is given. The cast relies
// on the Light list holding nothing but light objects.
template <class Visit> void ForEachLight(const GFXScene& scene, uint32_t x, uint32_t y, Visit visit) {
    const GFXSceneSection& section = scene.Sections()[y * scene.sectionsAcross + x];
    for (const GFXMapObjectBase* twin = section.twinLists[static_cast<uint32_t>(GFXTwinKind::Light)].head;
         twin; twin = twin->Next())
        visit(static_cast<const GFXLightObject&>(*twin));
}

// A coordinate made safe to pick sections with: not finite counts as 0, then held to the map.
float SafeCoordinate(float value, float world) {
    // std::clamp would hand a NaN straight back, and converting that to an integer in SectionBound
    // is undefined.
    if (!std::isfinite(value)) return 0.0f;
    return std::clamp(value, 0.0f, world);
}

// The first section index of a window: trunc(trunc(v) / 512) + offset, held to 0 .. count.
uint32_t SectionBound(float v, int32_t offset, uint32_t count) {
    // With v = 700, offset -1 gives 1 - 1 = 0 as a begin and offset 2 gives 1 + 2 = 3 as an
    // exclusive end. The conversion needs v within the integer range, which GatherTwinLights
    // ensures by limiting centre and radius first.
    const int32_t section = static_cast<int32_t>(std::trunc(v)) / 512 + offset;
    return static_cast<uint32_t>(std::clamp(section, 0, static_cast<int32_t>(count)));
}

} // namespace

GFXLightRecord GFXLightRecordOf(const GFXLightObject& light) {
    GFXLightRecord record;
    record.position = {light.position[0], light.position[1], light.position[2], light.reach};
    record.colour = {light.colour[0], light.colour[1], light.colour[2], light.cap};
    return record;
}

void GFXLightRanking::Add(float brightness, float squaredDistance, const GFXLightRecord& record) {
    if (!(brightness > 0.0f)) return;
    ++candidates_;
    // A squared distance of 0 gives infinity, which ranks ahead of every finite weight.
    float weight = brightness / squaredDistance;
    if (std::isnan(weight)) weight = 0.0f;
    // Before the first entry that is not stronger: a later light wins a tie.
    uint32_t at = 0;
    // With weights 9, 5, 5 kept, a new 5 stops at index 1 and goes in front of both older fives.
    while (at < kept_ && entries_[at].weight > weight)
        ++at;
    // The table is full and every kept entry is stronger; the light has been counted but is not
    // stored.
    if (at >= entries_.size()) return;
    // The slot the shift fills: with three kept it is the free slot 3, with all six kept it is
    // slot 5, whose weakest entry is overwritten.
    const uint32_t last = std::min<uint32_t>(kept_, static_cast<uint32_t>(entries_.size()) - 1);
    // Moving from the back copies each entry before its slot is overwritten.
    for (uint32_t i = last; i > at; --i)
        entries_[i] = entries_[i - 1];
    entries_[at] = {weight, record};
    kept_ = std::min<uint32_t>(kept_ + 1, static_cast<uint32_t>(entries_.size()));
}

uint32_t GatherSectionLights(const GFXScene& scene, uint32_t sx, uint32_t sy,
                             std::array<GFXLightRecord, GFXLightSetMaxRecords>& out) {
    const float x0 = SectionSize * static_cast<float>(sx), y0 = SectionSize * static_cast<float>(sy);
    const float x1 = x0 + SectionSize, y1 = y0 + SectionSize;
    const float cx = x0 + SectionSize / 2, cy = y0 + SectionSize / 2;
    GFXLightRanking ranking;
    // Exclusive ends, cut at the grid because ForEachLight does not check its indices. In a grid
    // six sections wide, sx = 5 visits columns 4 and 5.
    const uint32_t yEnd = std::min(sy + 2, scene.sectionsDown), xEnd = std::min(sx + 2, scene.sectionsAcross);
    for (uint32_t y = sy > 0 ? sy - 1 : 0; y < yEnd; ++y)
        for (uint32_t x = sx > 0 ? sx - 1 : 0; x < xEnd; ++x)
            ForEachLight(scene, x, y, [&](const GFXLightObject& light) {
                const float r = light.reach, lx = light.position[0], ly = light.position[1],
                            lz = light.position[2];
                const float dx = lx - cx, dy = ly - cy;
                // Circle against circle: with a reach of 100 the light must be closer to the
                // section's centre than 462.0387. Written as a negated "less than" so that a NaN
                // position is turned away too.
                if (!(dx * dx + dy * dy < (r + HalfSectionDiagonal) * (r + HalfSectionDiagonal))) return;
                // The circle test is too generous beside the edges. For section (0, 0), a light at
                // (650, 256) with reach 100 is 394 from the centre and passes above, but its
                // square starts at x = 550, beyond 512, and is rejected here.
                if (!(x0 < lx + r && lx - r < x1 && y0 < ly + r && ly - r < y1)) return;
                // The nearest point of the square to the light, taken at ground height. It serves
                // the ranking alone: a light over the section is weighed by its height above the
                // ground below it.
                const float px = std::clamp(lx, x0, x1), py = std::clamp(ly, y0, y1);
                const float pz = scene.GetTerrainHeight(px, py);
                const float d2 = (px - lx) * (px - lx) + (py - ly) * (py - ly) + (pz - lz) * (pz - lz);
                ranking.Add(light.brightness, d2, GFXLightRecordOf(light));
            });
    const std::span<const GFXLightRanking::Entry> strongest = ranking.Strongest();
    // Slots of out beyond the returned number keep whatever they held.
    for (size_t i = 0; i < strongest.size(); ++i)
        out[i] = strongest[i].record;
    return static_cast<uint32_t>(strongest.size());
}

uint32_t GatherTwinLights(const GFXScene& scene, const GFXVec3& centre, float radius, GFXLightSet& lights) {
    // A negative, infinite or NaN radius becomes 0. The cap already spans the whole map from any
    // point on it and keeps the section arithmetic within range.
    const float r = std::isfinite(radius) && radius > 0.0f
                        ? std::min(radius, scene.worldWidth + scene.worldHeight)
                        : 0.0f;
    const GFXVec3 c{SafeCoordinate(centre[0], scene.worldWidth), SafeCoordinate(centre[1], scene.worldHeight),
                    std::isfinite(centre[2]) ? centre[2] : 0.0f};
    // The window is one section wider on each side, so lights standing in neighbouring sections
    // are found. A centre of 600 with radius 50 gives begin 1 - 1 = 0 and end 1 + 2 = 3, columns 0
    // to 2.
    const uint32_t xBegin = SectionBound(c[0] - r, -1, scene.sectionsAcross);
    const uint32_t xEnd = SectionBound(c[0] + r, 2, scene.sectionsAcross);
    const uint32_t yBegin = SectionBound(c[1] - r, -1, scene.sectionsDown);
    const uint32_t yEnd = SectionBound(c[1] + r, 2, scene.sectionsDown);
    GFXLightRanking ranking;
    // Columns are the outer loop here, and since a later light wins a tie, changing the loop order
    // changes which of two equal lights ranks first.
    for (uint32_t x = xBegin; x < xEnd; ++x)
        for (uint32_t y = yBegin; y < yEnd; ++y)
            ForEachLight(scene, x, y, [&](const GFXLightObject& light) {
                const float dx = light.position[0] - c[0], dy = light.position[1] - c[1],
                            dz = light.position[2] - c[2];
                const float d2 = dx * dx + dy * dy + dz * dz;
                const float reach = light.reach + r;
                if (d2 < reach * reach) ranking.Add(light.brightness, d2, GFXLightRecordOf(light));
            });
    // The light set takes the larger key first; the ranking is already strongest first.
    std::array<GFXGatheredLight, GFXLightSetMaxRecords> gathered{};
    const std::span<const GFXLightRanking::Entry> strongest = ranking.Strongest();
    // Keys fall with the rank: of six records the first gets key 6 and the last key 1.
    for (size_t i = 0; i < strongest.size(); ++i)
        gathered[i] = {static_cast<uint32_t>(GFXLightSetMaxRecords - i), strongest[i].record};
    lights.Assign(std::span<const GFXGatheredLight>(gathered.data(), strongest.size()));
    return ranking.Candidates();
}

// The terrain blocks each view of the frame sees.
#include "render/gfx_terrain_gather.h"

#include "map/gfx_terrain_sections.h"
#include "render/gfx_point_lights.h"
#include "render/gfx_reflection_volume.h"
#include "render/gfx_scene.h"
#include "render/gfx_terrain_frame.h"

#include <cmath>

namespace {

using Vec3 = GCamera::vec3;

struct BlockBox {
    Vec3 min, max, centre;
    float radius;
};

// Block x = 2 spans 2 to 3 section sizes across, and the section's lowest and highest ground give
// its height. The radius is half the diagonal, so the sphere round the centre holds the whole box:
// sides 6, 2 and 3 give 7 / 2 = 3.5.
BlockBox BoxOf(const GFXTerrainSection& section, uint32_t x, uint32_t y) {
    BlockBox box;
    box.min = {GFXSectionSize * static_cast<float>(x), GFXSectionSize * static_cast<float>(y),
               static_cast<float>(section.lowest)};
    box.max = {GFXSectionSize * static_cast<float>(x + 1), GFXSectionSize * static_cast<float>(y + 1),
               static_cast<float>(section.highest)};
    box.centre = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                  (box.min.z + box.max.z) * 0.5f};
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    box.radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
    return box;
}

GFXVec3 Array(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// The layers in view, ascending; returns their number.
template <class InView>
uint32_t LayersInView(const GFXTerrainSection& section, InView inView, std::array<int32_t, 16>& layers) {
    uint32_t count = 0;
    for (int32_t layer = 0; layer < 16; ++layer) {
        const GFXTerrainChunk& chunk = section.layers[static_cast<size_t>(layer)];
        // Empty chunks are rejected before the visibility test. At most 16 entries are written,
        // which the array just holds; those past the returned count are left over from earlier
        // blocks.
        if (chunk.Flags() != 0 && inView(chunk)) layers[count++] = layer;
    }
    return count;
}

} // namespace

// Call once for a newly built frame and before its passes draw, as blocks are only ever added. The
// first loop sorts what the camera sees into the above and below lists and collects water pieces;
// the second uses the volume built from those pieces to fill the reflection list.
void GFXGatherTerrain(GFXScene& scene, GFXTerrainFrame& frame, const GFXTerrainGatherSwitches& switches) {
    const GFXTerrainSectionGrid* sections = scene.terrainSections;
    // The grid must match the scene's dimensions, because the loops index it by them. On a
    // mismatch the lists stay empty and the scene's visibility flags keep their earlier values.
    if (!sections || sections->Across() != scene.sectionsAcross || sections->Down() != scene.sectionsDown)
        return;
    const GCamera& camera = scene.camera;
    GFXTerrainList& above = frame.List(TerrainAboveWater);
    GFXTerrainList& below = frame.List(TerrainBelowWater);
    GFXReflectionVolume& volume = frame.ReflectionVolume();
    volume.Restart(Array(camera.position), Array(camera.forward), camera.nearDistance);
    scene.borderVisible = 0;
    scene.waterVisible = 0;
    // Scratch space reused for every block; AddBlock copies the layers and lights it needs.
    std::array<int32_t, 16> layers;
    std::array<GFXLightRecord, GFXLightSetMaxRecords> lights;

    for (uint32_t y = 0; y < scene.sectionsDown; ++y)
        for (uint32_t x = 0; x < scene.sectionsAcross; ++x) {
            const GFXTerrainSection& section = sections->At(x, y);
            const BlockBox box = BoxOf(section, x, y);
            const int classified = camera.ClassifyBox(box.min, box.max, box.centre, box.radius);
            // 0 means the block is out of view; 2 means it is wholly inside, so its layers and
            // water need no box tests of their own.
            if (classified == 0) continue;
            const bool fullyInside = classified == 2;
            const uint32_t layerCount = LayersInView(
                section,
                [&](const GFXTerrainChunk& chunk) {
                    return fullyInside || camera.IsBoxVisible({chunk.minX, chunk.minY, chunk.minZ},
                                                              {chunk.maxX, chunk.maxY, chunk.maxZ});
                },
                layers);
            const uint32_t lightCount = switches.pointLights ? GatherSectionLights(scene, x, y, lights) : 0;
            // Blocks are numbered row by row: with 8 sections across, x = 3 and y = 2 give 19.
            const uint32_t block = y * scene.sectionsAcross + x;
            const std::span<const int32_t> inView(layers.data(), layerCount);
            const std::span<const GFXLightRecord> lit(lights.data(), lightCount);
            const GFXTerrainChunk& water = section.water;
            // The box reaches from the section's lowest ground up to the water's top, so water
            // counts as in view when only the space beneath its surface is.
            const bool waterInView =
                water.Flags() != 0 &&
                (fullyInside || camera.IsBoxVisible({water.minX, water.minY, box.min.z},
                                                    {water.maxX, water.maxY, water.maxZ}));
            if (waterInView) {
                below.AddBlock(block, inView, lit, section.waterLevel);
                // A block only partly covered by water goes into both lists; one fully covered is
                // drawn below water only.
                if (!water.fullCover) above.AddBlock(block, inView, lit, section.waterLevel);
            } else {
                above.AddBlock(block, inView, lit, section.waterLevel);
            }
            if (x == 0 || y == 0 || x + 1 == scene.sectionsAcross || y + 1 == scene.sectionsDown)
                scene.borderVisible = 1;
            // This asks whether the block has water at all, not whether the water's own box is in
            // view, so pieces just outside the camera still extend the reflection volume.
            if (water.Flags() != 0) {
                scene.waterVisible = 1;
                if (switches.localReflections)
                    volume.AddWaterPiece(water.minX, water.minY, water.maxX, water.maxY, section.waterLevel);
            }
        }

    if (!switches.localReflections || volume.Pieces().empty()) return;
    // Every water piece has to be added before this, and the visibility tests below come after it.
    volume.Finish();
    GFXTerrainList& reflection = frame.List(TerrainReflection);
    // All sections are tested again, not just those the camera saw, since ground outside the view
    // can still show in the water.
    for (uint32_t y = 0; y < scene.sectionsDown; ++y)
        for (uint32_t x = 0; x < scene.sectionsAcross; ++x) {
            const GFXTerrainSection& section = sections->At(x, y);
            const BlockBox box = BoxOf(section, x, y);
            if (!volume.IsBoxVisible(Array(box.min), Array(box.max), Array(box.centre), box.radius)) continue;
            // A layer whose highest point is at or below the block's water level is left out. A
            // block left with no layers is still added and lands in the list's wireframe set.
            const uint32_t layerCount = LayersInView(
                section,
                [&](const GFXTerrainChunk& chunk) {
                    return chunk.maxZ > section.waterLevel &&
                           volume.IsBoxVisibleCoarse({chunk.minX, chunk.minY, chunk.minZ},
                                                     {chunk.maxX, chunk.maxY, chunk.maxZ});
                },
                layers);
            const uint32_t lightCount = switches.pointLights ? GatherSectionLights(scene, x, y, lights) : 0;
            reflection.AddBlock(
                y * scene.sectionsAcross + x, std::span<const int32_t>(layers.data(), layerCount),
                std::span<const GFXLightRecord>(lights.data(), lightCount), section.waterLevel);
        }
}

// The terrain pass lists from the frame's splatter lists and the shadow projector.
#include "render/gfx_terrain_pass_gather.h"

#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"
#include "render/gfx_terrain_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The overlay placement's corner in sections, toward zero; one that is not a number counts as 0.
int64_t OverlaySection(float corner) {
    // Truncation rounds toward zero, so a corner half a section before the origin gives -0.5,
    // which becomes section 0 and not -1.
    const float section = std::trunc(corner / GFXSectionSize);
    // Written as a negated comparison so that a NaN, which fails every comparison, enters this
    // branch too and leaves as 0. The limits of plus and minus 1e9 also catch infinities and keep
    // the cast to int64_t within range, where an out-of-range float would be undefined behaviour.
    if (!(section > -1.0e9f)) return section < 0.0f ? -1000000000 : 0;
    return section > 1.0e9f ? 1000000000 : static_cast<int64_t>(section);
}

void AddWalkMeshes(const GFXSceneSection& section, GFXWalkMeshOverlay& overlay) {
    for (uint32_t kind = 0; kind < 4; ++kind)
        for (const GFXMapObjectBase* twin = section.twinLists[kind].head; twin; twin = twin->Next())
            if ((twin->flags & GFXTwinFlags::HasWalkMesh) && !(twin->flags & GFXTwinFlags::Detached))
                AddWalkMeshOverlay(overlay, static_cast<const GFXModeledObject&>(*twin));
}

// Visits a block once per draw and once more if it is in the wireframe list, so a block can come
// up several times and callers have to cope with duplicates.
template <class Each> void EachBlock(GFXTerrainList& list, Each each) {
    for (const GFXTerrainDraw& draw : list.Draws())
        each(draw.block);
    for (uint32_t block : list.Wireframe())
        each(block);
}

} // namespace

void GFXGatherTerrainPasses(GFXScene& scene, GFXTerrainFrame& frame, bool walkMeshes) {
    GFXTerrainPassLists& lists = frame.PassLists();
    const uint32_t sections = scene.sectionsAcross * scene.sectionsDown;
    const auto viewOf = [&](uint32_t block) { return scene.Sections()[block].fogSection; };

    // Repeats are filed as they come, because the pass lists drop duplicate block and view pairs
    // when they are first read.
    EachBlock(frame.List(TerrainBelowWater), [&](uint32_t block) {
        if (block < sections) lists.AddWaterBlock(block, viewOf(block));
    });

    const auto& placement = scene.overlayPlacement;
    const bool overlay = scene.overlayTexture.Get() != nullptr;
    const int64_t left = OverlaySection(placement[0]), top = OverlaySection(placement[1]);
    const int64_t right = OverlaySection(placement[2]), bottom = OverlaySection(placement[3]);
    if (scene.fogOfWarOn || overlay || walkMeshes) {
        // The overlay sections go in row by row, as the culling walks them.
        std::vector<uint32_t> seen;
        for (GFXTerrainView view : {TerrainAboveWater, TerrainBelowWater})
            EachBlock(frame.List(view), [&](uint32_t block) {
                if (block < sections) seen.push_back(block);
            });
        // Sorting block numbers gives row order, since a block is row * sectionsAcross + column.
        // Duplicates must go here because the overlay list and the walk meshes are filled straight
        // from this loop, and the overlay list keeps whatever it is given.
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (uint32_t block : seen) {
            if (scene.fogOfWarOn) lists.AddFogBlock(block, viewOf(block));
            // With 10 sections across, block 23 is column 3, row 2. The coordinates are signed
            // 64-bit so they compare correctly with overlay corners that may be negative.
            const int64_t x = block % scene.sectionsAcross, y = block / scene.sectionsAcross;
            if (overlay && left <= x && x <= right && top <= y && y <= bottom)
                lists.AddOverlaySection(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            if (walkMeshes) AddWalkMeshes(scene.Sections()[block], lists.walkMeshes);
        }
    }

    const GFXShadowProjector& projector = scene.shadowProjector;
    if (!projector.shadowMap || !projector.shadowDepth) return;
    // Goes over every section of the scene and not just the blocks gathered above, as the
    // projector's view is tested separately from the camera's.
    for (const GFXSceneSection& section : scene.Sections())
        if (projector.IsBoxVisible(section.box.min, section.box.max, section.centre, section.radius))
            lists.AddShadowBlock(section.index);
}

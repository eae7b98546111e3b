// GFXTerrainPassLists: what the culling files for the terrain passes besides the splatter lists: the
// blocks the shadow map sees, the blocks whose water is in view and the blocks under the fog of war,
// each paired with its section's fog view, the sections the path-grid overlay covers and the walk
// meshes of the objects in view.
#pragma once

#include "render/gfx_walk_mesh_overlay.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct GFXFogSectionView;

// One block with the fog view of its section.
struct GFXViewedBlock {
    const GFXFogSectionView* view = nullptr;
    uint32_t block = 0;
};

class GFXTerrainPassLists {
public:
    // A new frame's lists; the storage keeps its capacity.
    void Clear();

    // A block or pair already filed is filed once.
    void AddShadowBlock(uint32_t block);
    void AddWaterBlock(uint32_t block, const GFXFogSectionView* view);
    void AddFogBlock(uint32_t block, const GFXFogSectionView* view);
    void AddOverlaySection(uint32_t x, uint32_t y) { overlay_.emplace_back(x, y); }

    // Ascending.
    std::span<const uint32_t> Shadow();
    // By the view's place in the scene's list of views (none first), then by block.
    std::span<const GFXViewedBlock> Water();
    std::span<const GFXViewedBlock> Fog();
    // (column, row) in the order added.
    std::span<const std::pair<uint32_t, uint32_t>> Overlay() const { return overlay_; }

    // The walk meshes of the objects in view, while the walk-mesh overlay is on.
    GFXWalkMeshOverlay walkMeshes;

private:
    void Order();

    std::vector<uint32_t> shadow_;
    std::vector<GFXViewedBlock> water_, fog_;
    std::vector<std::pair<uint32_t, uint32_t>> overlay_;
    bool ordered_ = true;
};

// The shadow, water, fog and overlay lists of a frame's terrain.
#include "render/gfx_terrain_pass_lists.h"

#include "render/gfx_fog_section_view.h"

#include <algorithm>
#include <tuple>

namespace {

// A block without a fog view sorts before every view.
auto Key(const GFXViewedBlock& entry) {
    // Tuples compare from left to right and false sorts before true, so entries with no view come
    // first, then entries by view index, then by block. Entries of one view therefore end up side
    // by side with ascending blocks, which DrawPaired needs to switch views rarely and to find
    // neighbouring blocks.
    return std::make_tuple(entry.view != nullptr, entry.view ? entry.view->index : 0u, entry.block);
}

void SortUnique(std::vector<GFXViewedBlock>& entries) {
    const auto less = [](const GFXViewedBlock& a, const GFXViewedBlock& b) { return Key(a) < Key(b); };
    const auto same = [](const GFXViewedBlock& a, const GFXViewedBlock& b) {
        return a.view == b.view && a.block == b.block;
    };
    // std::unique only removes equal neighbours, so the sort has to come first.
    std::sort(entries.begin(), entries.end(), less);
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
}

} // namespace

void GFXTerrainPassLists::Clear() {
    shadow_.clear();
    water_.clear();
    fog_.clear();
    overlay_.clear();
    walkMeshes.clear();
    // Empty lists count as ordered, so reading them costs no sort.
    ordered_ = true;
}

void GFXTerrainPassLists::AddShadowBlock(uint32_t block) {
    shadow_.push_back(block);
    ordered_ = false;
}

void GFXTerrainPassLists::AddWaterBlock(uint32_t block, const GFXFogSectionView* view) {
    water_.push_back({view, block});
    ordered_ = false;
}

void GFXTerrainPassLists::AddFogBlock(uint32_t block, const GFXFogSectionView* view) {
    fog_.push_back({view, block});
    ordered_ = false;
}

// Runs from the three sorted accessors, so the first read after an add does the sorting and later
// reads return at once. Adding or clearing after a read can invalidate the span that was handed
// out.
void GFXTerrainPassLists::Order() {
    if (ordered_) return;
    std::sort(shadow_.begin(), shadow_.end());
    shadow_.erase(std::unique(shadow_.begin(), shadow_.end()), shadow_.end());
    SortUnique(water_);
    SortUnique(fog_);
    ordered_ = true;
}

std::span<const uint32_t> GFXTerrainPassLists::Shadow() {
    Order();
    return shadow_;
}

std::span<const GFXViewedBlock> GFXTerrainPassLists::Water() {
    Order();
    return water_;
}

std::span<const GFXViewedBlock> GFXTerrainPassLists::Fog() {
    Order();
    return fog_;
}

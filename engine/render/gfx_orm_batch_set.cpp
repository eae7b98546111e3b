// Filing twins into a batch set: group, half, tree and leaf, with the leaves found through one
// open-addressing table keyed by the tree and the resources' identities.
#include "render/gfx_orm_batch_set.h"

#include "base/engine_log.h"
#include "objects/g_map_object_base_template.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm_twin_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

namespace {

// A function-local static is built on first use and lives until the program ends. The transparent
// std::less<> orders strings and string views by their text.
std::set<std::string, std::less<>>& Warnings() {
    static std::set<std::string, std::less<>> shown;
    return shown;
}

// The multiplier is odd, so the multiplication loses no bits, and the shift folds high bits into
// the low ones. A zero h with a null pointer would stay zero.
uint64_t Mix(uint64_t h, const void* p) {
    h ^= reinterpret_cast<uintptr_t>(p);
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// Starting at tree + 1 keeps tree 0 with null levels from staying at zero. Each level is mixed in
// turn, so the same texture as mask or as overlay hashes differently. Equal hashes do no harm,
// since FindOrAddLeaf also compares the tree and the whole key.
uint32_t HashOf(uint32_t tree, const GFXORMLeafKey& key) {
    uint64_t h = tree + 1;
    h = Mix(h, key.mask);
    h = Mix(h, key.overlay);
    h = Mix(h, key.normalMap);
    h = Mix(h, key.diffuse);
    h = Mix(h, key.mesh);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Addresses are compared as integers because < on unrelated pointers has no specified order. Mask
// comes first and mesh last, so leaves sharing a mask end up together and the mesh is the first
// thing to vary between neighbours.
auto Ordered(const GFXORMLeafKey& k) {
    return std::make_tuple(reinterpret_cast<uintptr_t>(k.mask), reinterpret_cast<uintptr_t>(k.overlay),
                           reinterpret_cast<uintptr_t>(k.normalMap), reinterpret_cast<uintptr_t>(k.diffuse),
                           reinterpret_cast<uintptr_t>(k.mesh));
}

// Draw key, then filing order, as one number: the sort compares once per pair, inline.
uint64_t DrawOrder(const GFXORMInstance& instance) {
    // The key is widened before the shift, or its bits would be lost. Key 2 with sequence 9 sorts
    // before key 3 with sequence 1. Sequences are unique within a set's frame, so no two twins tie
    // and the unstable std::sort still gives one fixed order.
    return uint64_t{instance.drawKey} << 32 | instance.sequence;
}

// A closure rather than a function, so the sort calls it inline instead of through a pointer.
constexpr auto Before = [](const GFXORMInstance& a, const GFXORMInstance& b) {
    return DrawOrder(a) < DrawOrder(b);
};

} // namespace

void GFXORMWarnOnce(std::string_view text) {
    // emplace reports false for a text already in the set, so only the first one reaches the log.
    if (Warnings().emplace(text).second) engine_log << text << std::endl;
}

void GFXORMForgetWarnings() {
    Warnings().clear();
}

void GFXORMBatchSet::Begin(bool normalMapUnits) {
    normalMapUnits_ = normalMapUnits;
    records_.Clear();
    for (std::vector<uint32_t>& tree : trees_)
        tree.clear();
    // This must run before leafIndex_ is cleared, because its count tells which pooled leaves are
    // in use. Otherwise their lists would keep pointers to records of the previous frame.
    for (uint32_t i = 0; i < leafIndex_.Count(); ++i)
        for (std::vector<GFXORMInstance>& twins : leaves_[i].byLights)
            twins.clear();
    leafIndex_.Clear();
    twinCount_ = 0;
    for (GFXORMHighlights& highlights : highlights_)
        highlights.clear();
    particles_.clear();
    sphereIcons_.clear();
    textLabels_.clear();
}

void GFXORMBatchSet::SetHighlight(GFXModeledObject& twin, const std::array<float, 4>& colour) {
    const GFXORMHighlightKey key{reinterpret_cast<uintptr_t>(twin.texture.Get()),
                                 reinterpret_cast<uintptr_t>(twin.Mesh()), reinterpret_cast<uintptr_t>(&twin)};
    highlights_[twin.IsAnimated() ? 1 : 0][key] = colour;
}

// The normal map is tested first, so a vegetation twin that has one goes to Bump while normal map
// units are on, and to Vegetation when they are off. Vegetation in turn wins over an overlay.
GFXORMGroup GFXORMBatchSet::GroupOf(const GFXModeledObject& twin) const {
    const bool overlay = twin.overlay.Get() != nullptr;
    if (twin.normalMap.Get() && normalMapUnits_)
        return overlay ? GFXORMGroup::BumpOverlay : GFXORMGroup::Bump;
    if (twin.objectTemplate && twin.objectTemplate->RenderProfile == 1) return GFXORMGroup::Vegetation;
    return overlay ? GFXORMGroup::Overlay : GFXORMGroup::Plain;
}

// A twin at opacity 1 with a fade slope of -0.1 already counts as transparent.
bool GFXORMBatchSet::IsTransparent(const GFXModeledObject& twin) {
    // Written so that a NaN opacity fails the opaque test.
    const bool opaque = twin.opacity >= 1.0f && twin.fadeSlope == 0.0f;
    return !opaque;
}

void GFXORMBatchSet::AddStatic(GFXModeledObject& twin) {
    File(twin, GFXORMSlot::Static, nullptr, twin.lightSet.Count());
}

void GFXORMBatchSet::AddAnimated(GFXModeledObject_Ani& twin) {
    File(twin, GFXORMSlot::Animated, nullptr, twin.lightSet.Count());
}

// The tree follows from which Add method is called, not from whether the mask is null; the mask
// only becomes part of the leaf key.
void GFXORMBatchSet::AddMasked(GFXModeledObject_Mask& twin) {
    File(twin, GFXORMSlot::Masked, twin.mask.Get(), twin.lightSet.Count());
}

void GFXORMBatchSet::AddAnimatedMasked(GFXModeledObject_Ani_Mask& twin) {
    File(twin, GFXORMSlot::AnimatedMasked, twin.mask.Get(), twin.lightSet.Count());
}

// Both rejections come before a leaf is looked up, so a tree lists a leaf only if a twin was filed
// in it. IsHalfEmpty relies on this when it tests the trees alone.
void GFXORMBatchSet::File(GFXModeledObject& twin, GFXORMSlot slot, GTexture* mask, uint32_t lightCount) {
    const int32_t lightIndex = GFXORMLightIndex(lightCount);
    if (lightIndex < 0) {
        GFXORMWarnOnce("Object draw: a light set of " + std::to_string(lightCount) +
                       " lights is not 0, 3 or 6; its twins are not drawn");
        return;
    }
    GMesh* mesh = twin.Mesh();
    if (!mesh) return;
    const GFXORMGroup group = GroupOf(twin);
    GFXORMLeafKey key;
    key.mask = mask;
    key.diffuse = twin.texture.Get();
    key.mesh = mesh;
    // Only levels the group uses enter the key. Vegetation twins that differ just in their overlay
    // therefore share a leaf and can be drawn together.
    if (group == GFXORMGroup::Overlay || group == GFXORMGroup::BumpOverlay) key.overlay = twin.overlay.Get();
    if (group == GFXORMGroup::Bump || group == GFXORMGroup::BumpOverlay) key.normalMap = twin.normalMap.Get();
    // For example, BumpOverlay (4), transparent, Masked (2) gives (4 x 2 + 1) x 4 + 2 = 38 of the
    // 40 trees.
    const uint32_t tree = TreeIndex(group, IsTransparent(twin), slot);
    GFXORMLeaf& leaf = leaves_[FindOrAddLeaf(tree, key)];
    // The sequence counts across all trees of the set. The record is kept by address, so it has to
    // stay in place until the next Begin.
    leaf.byLights[lightIndex].push_back({twin.objectId, twinCount_++, &records_.Of(twin)});
}

uint32_t GFXORMBatchSet::FindOrAddLeaf(uint32_t tree, const GFXORMLeafKey& key) {
    const auto [index, added] = leafIndex_.FindOrAdd(
        HashOf(tree, key), [&](uint32_t i) { return leaves_[i].tree == tree && leaves_[i].key == key; });
    if (!added) return index;
    // New indices come in order from 0 after each Begin, so the pool grows by at most one leaf
    // here. A smaller index reuses a leaf whose lists Begin emptied, and its key and tree are
    // overwritten below. Growth can move the leaves, which is why trees hold indices.
    if (index == leaves_.size()) leaves_.emplace_back();
    GFXORMLeaf& leaf = leaves_[index];
    leaf.key = key;
    leaf.tree = tree;
    trees_[tree].push_back(index);
    return index;
}

bool GFXORMBatchSet::IsHalfEmpty(GFXORMGroup group, bool transparent) const {
    for (uint32_t slot = 0; slot < GFXORMSlotCount; ++slot)
        if (!Tree(group, transparent, static_cast<GFXORMSlot>(slot)).empty()) return false;
    return true;
}

void GFXORMBatchSet::PrepareHalf(GFXORMGroup group, bool transparent) {
    for (uint32_t slot = 0; slot < GFXORMSlotCount; ++slot)
        SortTree(TreeIndex(group, transparent, static_cast<GFXORMSlot>(slot)));
}

// Only the indices are reordered; the leaves stay put because leafIndex_ refers to them by number.
// Lists already in order cost one linear check instead of a sort.
void GFXORMBatchSet::SortTree(uint32_t tree) {
    std::vector<uint32_t>& leaves = trees_[tree];
    std::sort(leaves.begin(), leaves.end(),
              [this](uint32_t a, uint32_t b) { return Ordered(leaves_[a].key) < Ordered(leaves_[b].key); });
    for (uint32_t index : leaves)
        for (std::vector<GFXORMInstance>& twins : leaves_[index].byLights)
            if (!std::is_sorted(twins.begin(), twins.end(), Before)) std::sort(twins.begin(), twins.end(), Before);
}

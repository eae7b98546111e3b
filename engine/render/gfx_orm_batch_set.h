// GFXORMBatchSet: one view's visible modeled twins, filed by material group, opaque or transparent half,
// twin kind and the resources they bind (mask, overlay, normal map, diffuse texture, mesh), so that the
// kind draws bind each resource once per run and draw each leaf in instanced batches.
#pragma once

#include "render/gfx_key_index.h"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

class GFXModeledObject;
class GFXModeledObject_Ani;
class GFXModeledObject_Ani_Mask;
class GFXModeledObject_Mask;
class GFXParticleEffect;
class GFXScene;
class GFXSphereIcon;
class GFXTextObject;
struct GCamera;
struct GFXORM;
struct GFXORMTwinRecord;
class GFXORMTwinRecords;
struct GFXSinkOffsets;
class GMesh;
class GTexture;
struct GPixelShader;
struct GVertexShader;

// Material groups in drawing-table order; the index of a group in the set.
enum class GFXORMGroup : uint8_t { Plain, Vegetation, Bump, Overlay, BumpOverlay };
constexpr uint32_t GFXORMGroupCount = 5;
// The four trees of a half.
enum class GFXORMSlot : uint8_t { Static, Animated, Masked, AnimatedMasked };
constexpr uint32_t GFXORMSlotCount = 4;
constexpr uint32_t GFXORMTreeCount = GFXORMGroupCount * 2 * GFXORMSlotCount;

// The resources one leaf binds; a level the tree does not have stays null.
struct GFXORMLeafKey {
    GTexture* mask = nullptr;
    GTexture* overlay = nullptr;
    GTexture* normalMap = nullptr;
    GTexture* diffuse = nullptr;
    GMesh* mesh = nullptr;

    bool operator==(const GFXORMLeafKey&) const = default;
};

struct GFXORMInstance {
    uint32_t drawKey;
    // Filing order, so that equal draw keys keep it once sorted.
    uint32_t sequence;
    const GFXORMTwinRecord* record;
};

// The twins of one tree path, by light-set size (0, 3, 6 lights).
struct GFXORMLeaf {
    GFXORMLeafKey key;
    uint32_t tree = 0;
    std::array<std::vector<GFXORMInstance>, 3> byLights;
};

// The light map of a light-set size: 0, 1, 2 for 0, 3, 6 lights; -1 for any other size.
constexpr int32_t GFXORMLightIndex(uint32_t lightCount) {
    return lightCount == 0 ? 0 : lightCount == 3 ? 1 : lightCount == 6 ? 2 : -1;
}

// What a pass hands every kind draw (water-clip values, view flags, cull mode).
struct GFXORMPass {
    bool transparent = false;
    bool aboveWater = false;
    bool clipped = false;
    bool belowWater = false;
    bool reflection = false;
    uint32_t cullMode = 0;
    float clipOffset = 0.0f;
    float clipSign = 1.0f;
};

// A view's start in the module's sets: six vertex shaders; two (plain, masked) or six (bump kinds)
// pixel shaders.
struct GFXORMShaderGroup {
    GVertexShader* const* vertexShaders = nullptr;
    GPixelShader* const* pixelShaders = nullptr;
};

// A highlight map's order: the twin's diffuse texture, its mesh, then the twin (as addresses), so one
// walk meets equal textures and meshes one after the other.
using GFXORMHighlightKey = std::tuple<uintptr_t, uintptr_t, uintptr_t>;
using GFXORMHighlights = std::map<GFXORMHighlightKey, std::array<float, 4>>;

class GFXORMBatchSet {
public:
    // The set files the twins' records into the given store, which it empties at Begin.
    explicit GFXORMBatchSet(GFXORMTwinRecords& records) : records_(records) {}
    GFXORMBatchSet(const GFXORMBatchSet&) = delete;
    GFXORMBatchSet& operator=(const GFXORMBatchSet&) = delete;

    // The set of a new frame: every tree emptied, the pools kept for refilling.
    void Begin(bool normalMapUnits);

    void AddStatic(GFXModeledObject& twin);
    void AddAnimated(GFXModeledObject_Ani& twin);
    void AddMasked(GFXModeledObject_Mask& twin);
    void AddAnimatedMasked(GFXModeledObject_Ani_Mask& twin);
    // Files a twin into the slot's tree with its light-set size. A size other than 0, 3 or 6 (logged
    // once) and a twin without a mesh file nothing, so their trees stay empty.
    void File(GFXModeledObject& twin, GFXORMSlot slot, GTexture* mask, uint32_t lightCount);

    // The group a twin goes to, and whether it is drawn in the transparent half: opacity below 1 or not
    // a number, or any fade slope.
    GFXORMGroup GroupOf(const GFXModeledObject& twin) const;
    static bool IsTransparent(const GFXModeledObject& twin);

    static constexpr uint32_t TreeIndex(GFXORMGroup group, bool transparent, GFXORMSlot slot) {
        return (static_cast<uint32_t>(group) * 2 + (transparent ? 1 : 0)) * GFXORMSlotCount +
               static_cast<uint32_t>(slot);
    }
    // The leaves of one tree, in filing order of their first twin.
    const std::vector<uint32_t>& Tree(GFXORMGroup group, bool transparent, GFXORMSlot slot) const {
        return trees_[TreeIndex(group, transparent, slot)];
    }
    const GFXORMLeaf& Leaf(uint32_t index) const { return leaves_[index]; }
    bool IsHalfEmpty(GFXORMGroup group, bool transparent) const;
    uint32_t TwinCount() const { return twinCount_; }
    bool NormalMapUnits() const { return normalMapUnits_; }

    // The kind draws of one pass. The label names the draw ("<pass label>.Pln" ...); an empty half sets
    // nothing.
    void DrawPlain(std::string_view label, GFXScene& scene, const GFXORMPass& pass, GFXORMShaderGroup shaders,
                   float stepFraction);
    void DrawVegetation(std::string_view label, GFXScene& scene, const GFXORMPass& pass,
                        GFXORMShaderGroup shaders, float stepFraction);
    void DrawOverlay(std::string_view label, GFXScene& scene, const GFXORMPass& pass,
                     GFXORMShaderGroup shaders, float stepFraction);
    void DrawBump(std::string_view label, GFXScene& scene, const GFXORMPass& pass, GFXORMShaderGroup shaders,
                  float stepFraction);
    void DrawBumpOverlay(std::string_view label, GFXScene& scene, const GFXORMPass& pass,
                         GFXORMShaderGroup shaders, float stepFraction);

    // The side containers the side draws read, filled by the culling. A twin highlighted again
    // takes the newer colour; static and masked twins go to the first map, the animated kinds to the
    // second.
    void SetHighlight(GFXModeledObject& twin, const std::array<float, 4>& colour);
    // Filed once however often it is added.
    void AddParticles(GFXParticleEffect& twin) { particles_.push_back(&twin); }
    void AddSphereIcon(GFXSphereIcon& twin) { sphereIcons_.push_back(&twin); }
    void AddTextLabel(GFXTextObject& twin) { textLabels_.push_back(&twin); }
    const GFXORMHighlights& Highlights(bool animated) const { return highlights_[animated ? 1 : 0]; }
    const std::vector<GFXSphereIcon*>& SphereIcons() const { return sphereIcons_; }
    const std::vector<GFXTextObject*>& TextLabels() const { return textLabels_; }
    // The particle twins in drawing order: by texture, then twin, each once.
    const std::vector<GFXParticleEffect*>& Particles();

    // The side draws; each does nothing when its container is empty. Sphere icons instanced up to
    // 80 per draw (one per draw below vertex shader 3.0).
    void DrawSphereIcons(const GFXORM& module, const GCamera& camera);
    void DrawTextLabels(const GFXORM& module, const GCamera& camera);
    // Light colour: red, green, blue; the wall clock gives the particles' seconds.
    void DrawParticles(const GCamera& camera, const std::array<float, 3>& lightColour, float stepFraction);
    // The stencil outline of every highlighted twin: marked, then drawn four times a pixel aside.
    void DrawHighlights(const GFXORM& module, const GFXScene& scene, float stepFraction);

private:
    uint32_t FindOrAddLeaf(uint32_t tree, const GFXORMLeafKey& key);
    // Sorts each light map of the half's leaves by draw key and each tree's leaves by key, so the walk
    // meets equal keys in runs.
    void PrepareHalf(GFXORMGroup group, bool transparent);
    // A kind draw's start: false for an empty half (nothing set then), else the half prepared.
    bool BeginHalf(GFXORMGroup group, bool transparent) {
        if (IsHalfEmpty(group, transparent)) return false;
        PrepareHalf(group, transparent);
        return true;
    }
    void SortTree(uint32_t tree);

    GFXORMTwinRecords& records_;
    std::array<std::vector<uint32_t>, GFXORMTreeCount> trees_;
    // Pools: leaves past those in use keep their vectors' room for the next frames.
    std::vector<GFXORMLeaf> leaves_;
    // Finds a leaf by its tree and key; leaves are numbered as they were added.
    GFXKeyIndex leafIndex_;
    uint32_t twinCount_ = 0;
    bool normalMapUnits_ = true;
    std::array<GFXORMHighlights, 2> highlights_;
    std::vector<GFXParticleEffect*> particles_;
    bool particlesOrdered_ = true;
    std::vector<GFXSphereIcon*> sphereIcons_;
    std::vector<GFXTextObject*> textLabels_;
};

// Render-side warnings shown once per run of the engine (per distinct text).
void GFXORMWarnOnce(const std::string_view text);
// Forgets what was shown (tests).
void GFXORMForgetWarnings();

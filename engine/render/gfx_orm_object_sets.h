// The fog-of-war and shadow object passes' sets: the modeled twins each of those passes draws, grouped
// so that a texture is bound once per run and each mesh's twins draw as instanced batches. Both are
// kept by the module and emptied at every frame's begin and end; the passes read them and change
// nothing.
#pragma once

#include "render/gfx_key_index.h"

#include <array>
#include <cstdint>
#include <vector>

class GFXModeledObject;
class GFXScene;
class GMesh;
class GTexture;
struct GFXORM;
struct GFXORMTwinRecord;
class GFXORMTwinRecords;

// Twins of one group in runs of one group key and mesh, each run in filing order with its twins of one
// skeleton size together, so they share draws. The runs and the table that finds them are pooled: a
// frame that files as many twins as the one before allocates nothing.
class GFXORMSetGroup {
public:
    void Clear();
    void Add(uintptr_t group, GMesh* mesh, const GFXORMTwinRecord& twin);
    bool Empty() const { return runIndex_.Count() == 0; }
    // Calls draw(group key, mesh's twins) once per group key and mesh, in the order of the keys.
    template <class Draw> void ForEachMesh(Draw draw);

private:
    struct Run {
        uintptr_t group = 0;
        GMesh* mesh = nullptr;
        uint32_t bones = 0;
        // Twins of more than one skeleton size were filed: the run is ordered by size before drawing.
        bool mixedBones = false;
        std::vector<const GFXORMTwinRecord*> twins;
    };

    std::vector<Run> runs_;
    GFXKeyIndex runIndex_;
    std::vector<uint32_t> order_;
};

// Which of a twin's set marks a set keeps; a twin handed to a set twice in one filing is filed once.
enum class GFXORMSetMark : uint8_t { Fog, Shadow };

enum class GFXORMFogGroup : uint8_t { Static, Animated };

class GFXORMFogSet {
public:
    // The set files the twins' records into the given store, which it empties at Clear.
    explicit GFXORMFogSet(GFXORMTwinRecords& records) : records_(records) {}
    GFXORMFogSet(const GFXORMFogSet&) = delete;
    GFXORMFogSet& operator=(const GFXORMFogSet&) = delete;

    void Clear();
    // Files the twin under its fog section and mesh; a twin without either files nothing.
    void Add(GFXORMFogGroup group, const GFXModeledObject& twin);
    bool Empty() const { return groups_[0].Empty() && groups_[1].Empty(); }
    // The pass: colour form multiplies the image by the fog value, alpha form writes it. Nothing
    // when both groups are empty.
    void DrawFogOfWar(const GFXORM& module, const GFXScene& scene, bool alphaForm, float stepFraction);

private:
    GFXORMTwinRecords& records_;
    std::array<GFXORMSetGroup, 2> groups_;
    uint64_t filing_ = 0;
};

// Solid static, solid animated, alpha-tested static, alpha-tested animated.
enum class GFXORMShadowGroup : uint8_t { SolidStatic, SolidAnimated, AlphaStatic, AlphaAnimated };

class GFXORMShadowSet {
public:
    explicit GFXORMShadowSet(GFXORMTwinRecords& records) : records_(records) {}
    GFXORMShadowSet(const GFXORMShadowSet&) = delete;
    GFXORMShadowSet& operator=(const GFXORMShadowSet&) = delete;

    void Clear();
    // Static and masked twins into the static groups, the animated kinds into the animated ones;
    // alpha-tested when the diffuse texture has transparent texels. A twin without a mesh files nothing.
    void Add(const GFXModeledObject& twin);
    bool Empty() const;
    // Depth of every filed twin into the bound shadow map; no state set when all groups are empty.
    void DrawShadow(const GFXORM& module, const GFXScene& scene, float stepFraction);

private:
    GFXORMTwinRecords& records_;
    std::array<GFXORMSetGroup, 4> groups_;
    uint64_t filing_ = 0;
};

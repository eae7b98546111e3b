// The fog-of-war and shadow object passes' sets: the modeled twins each of those passes draws, grouped
// so that a texture is bound once per run and each mesh's twins draw as instanced batches. Both are
// kept by the module and emptied at every frame's begin and end; the passes read them and change
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class GFXModeledObject;
class GFXScene;
class GMesh;
class GTexture;
struct GFXORM;

// One filed twin with the keys its pass groups it by.
struct GFXORMSetEntry {
    uintptr_t group;
    GMesh* mesh;
    // Twins of one skeleton size meet, so they share draws.
    uint32_t bones;
    const GFXModeledObject* twin;
};

// Twins of one group in the order their pass walks them (group key, mesh, bones, twin; each twin once).
class GFXORMSetGroup {
public:
    void Clear();
    void Add(uintptr_t group, GMesh* mesh, const GFXModeledObject& twin);
    bool Empty() const { return entries_.empty(); }
    // Calls draw(group key, mesh's twins) once per group key and mesh, in order.
    template <class Draw> void ForEachMesh(Draw draw);

private:
    void Order();

    std::vector<GFXORMSetEntry> entries_;
    std::vector<const GFXModeledObject*> run_;
    bool ordered_ = true;
};

enum class GFXORMFogGroup : uint8_t { Static, Animated };

class GFXORMFogSet {
public:
    void Clear();
    // Files the twin under its fog section and mesh; a twin without either files nothing.
    void Add(GFXORMFogGroup group, const GFXModeledObject& twin);
    bool Empty() const { return groups_[0].Empty() && groups_[1].Empty(); }
    // The pass: colour form multiplies the image by the fog value, alpha form writes it. Nothing
    // when both groups are empty.
    void DrawFogOfWar(const GFXORM& module, const GFXScene& scene, bool alphaForm, float stepFraction);

private:
    std::array<GFXORMSetGroup, 2> groups_;
};

// Solid static, solid animated, alpha-tested static, alpha-tested animated.
enum class GFXORMShadowGroup : uint8_t { SolidStatic, SolidAnimated, AlphaStatic, AlphaAnimated };

class GFXORMShadowSet {
public:
    void Clear();
    // Static and masked twins into the static groups, the animated kinds into the animated ones;
    // alpha-tested when the diffuse texture has transparent texels. A twin without a mesh files nothing.
    void Add(const GFXModeledObject& twin);
    bool Empty() const;
    // Depth of every filed twin into the bound shadow map; no state set when all groups are empty.
    void DrawShadow(const GFXORM& module, const GFXScene& scene, float stepFraction);

private:
    std::array<GFXORMSetGroup, 4> groups_;
};

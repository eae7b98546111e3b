// GFXORMFrame: the object batch sets of one frame, which the culling fills and the object passes draw.
// The sets are the module's, emptied when a frame begins and again when it ends.
#pragma once

#include "render/gfx_orm_batch_set.h"
#include "render/gfx_orm_object_sets.h"

#include <string_view>

class GFXScene;
struct GFXORM;

class GFXORMFrame {
public:
    GFXORMFrame(GFXORM& module, bool normalMapUnits);
    ~GFXORMFrame();
    GFXORMFrame(const GFXORMFrame&) = delete;
    GFXORMFrame& operator=(const GFXORMFrame&) = delete;

    // "GFXORM.DrawAboveWater.Opaque", "GFXORM.DrawAboveWater.Transparent" (with the cinematic flag
    // clear), "GFXORM.DrawBelowWater.Opaque", "GFXORM.DrawReflection.Opaque".
    void DrawAboveWaterOpaque(GFXScene& scene, float t);
    void DrawAboveWaterTransparent(GFXScene& scene, float t, bool outsideCinematic);
    void DrawBelowWaterOpaque(GFXScene& scene, float t);
    void DrawReflectionOpaque(GFXScene& scene, float t);
    // "GFXORM.DrawShadow", into the shadow map.
    void DrawShadow(GFXScene& scene, float t);
    // "GFXORM.DrawFogofWar": colour form multiplies the image, alpha form writes alpha.
    void DrawFogOfWar(GFXScene& scene, bool alphaForm, float t);

    GFXORM& module;
    GFXORMBatchSet& mainSet;
    GFXORMBatchSet& belowSet;
    GFXORMBatchSet& reflectionSet;
    GFXORMShadowSet& shadowSet;
    GFXORMFogSet& fogSet;
    const bool normalMapUnits;

private:
    // The five kind draws of one pass over its view's set, after its states; nothing when the
    // pass's halves are all empty.
    void DrawPass(std::string_view label, GFXScene& scene, GFXORMBatchSet& set, uint32_t view,
                  const GFXORMPass& pass, float t);
};

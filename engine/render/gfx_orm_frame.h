// GFXORMFrame: the object batch sets of one frame, which the culling fills and the object passes draw.
// The object render manager fills these passes in; until it does, each draws nothing.
#pragma once

class GFXScene;

class GFXORMFrame {
public:
    explicit GFXORMFrame(bool normalMapUnits) : normalMapUnits(normalMapUnits) {}

    // "GFXORM.DrawAboveWater.Opaque", "GFXORM.DrawAboveWater.Transparent" (with the cinematic flag
    // clear), "GFXORM.DrawBelowWater.Opaque", "GFXORM.DrawReflection.Opaque".
    void DrawAboveWaterOpaque(GFXScene& /*scene*/, float /*t*/) {}
    void DrawAboveWaterTransparent(GFXScene& /*scene*/, float /*t*/, bool /*outsideCinematic*/) {}
    void DrawBelowWaterOpaque(GFXScene& /*scene*/, float /*t*/) {}
    void DrawReflectionOpaque(GFXScene& /*scene*/, float /*t*/) {}
    // "GFXORM.DrawShadow", into the shadow map.
    void DrawShadow(GFXScene& /*scene*/, float /*t*/) {}
    // The object fog-of-war pass: colour form multiplies the image, alpha form writes alpha.
    void DrawFogOfWar(GFXScene& /*scene*/, bool /*alphaForm*/) {}

    const bool normalMapUnits;
};

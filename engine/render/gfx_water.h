// GFXWater: the animated normal map "WaterTileNormal" (256 x 256) that the terrain's water surface
// samples, redrawn in every frame with visible water.
#pragma once

#include <cstdint>

class GTexture;
class GVertexBuffer;
struct GPixelShader;
struct GVertexShader;

// The wave phase of a frame t of the way after step n: it repeats every four steps.
float GFXWaterPhase(uint32_t stepCount, float t);

class GFXWater {
public:
    // Render thread. A resource that cannot be made stays empty; set-up goes on with the next.
    void SetUp();
    void TakeDown();

    // Redraws the normal map for the step count and t; the map, null when it could not be made.
    GTexture* UpdateNormalMap(uint32_t stepCount, float t);
    GTexture* NormalMap() const { return normalMap_; }

private:
    GVertexShader* vertexShader_ = nullptr;
    GPixelShader* pixelShader_ = nullptr;
    GTexture* normalMap_ = nullptr;
    GTexture* waves_ = nullptr;
    GVertexBuffer* corners_ = nullptr;
};

// GFXMiniMap: the minimap image "MiniMapUnitTexture" (one dot per unit, the local player's flares and
// the camera's frustum marker over a transparent background), its resources and its pre-pass.
#pragma once

#include "render/gfx_constant_batch.h"

#include <array>
#include <cstdint>

class GFXScene;
class GTexture;
class GVertexBuffer;
struct GFXTwinList;
struct GVertexShader;

constexpr uint32_t GFXMinimapSize = 256;
// Registers 0 to 8 hold the player colours; the dots fill the rest of 250.
constexpr uint32_t GFXMinimapDotRegister = 9;
constexpr uint32_t GFXMinimapDotsPerDraw = 241;
// Flares take two registers each.
constexpr uint32_t GFXMinimapFlareRegisters = 250;

// The world square the image shows: the camera's bounds widened by 1000 units, within the map;
// scale is its width plus its height, so both axes use the same scale.
struct GFXMinimapArea {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float scale = 0.0f;

    static GFXMinimapArea Of(const GFXScene& scene);
    // An area of no width or height shows nothing.
    bool Empty() const { return !(x1 > x0) || !(y1 > y0); }
    bool Contains(float x, float y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
    // The point in the image's clip space.
    float ClipX(float x) const { return 4.0f * (x - x0) / scale - 1.0f; }
    float ClipY(float y) const { return 1.0f - 4.0f * (y - y0) / scale; }
};

// The dot of every unit twin of the list whose player shows on the minimap; full batches are drawn as
// they fill.
void GFXAddMinimapDots(const GFXTwinList& list, const std::array<uint8_t, 9>& showFlags,
                       const GFXMinimapArea& area, GFXConstantBatch& dots);

class GFXMiniMap {
public:
    // Render thread. A resource that cannot be made stays empty; set-up goes on with the next.
    void SetUp();
    void TakeDown();

    // Main thread, inside the frame.
    void DrawImage(const GFXScene& scene);
    GTexture* Target() const { return target_; }
    // The image was drawn, and a device reset has since dropped the target with its contents.
    bool ImageLost() const;

private:
    void DrawFlares(const GFXScene& scene, const GFXMinimapArea& area) const;
    void DrawFrustum(const GFXScene& scene, const GFXMinimapArea& area) const;

    GVertexShader* pointShader_ = nullptr;
    GVertexShader* spriteShader_ = nullptr;
    GVertexBuffer* indices_ = nullptr;
    GTexture* dot_ = nullptr;
    GTexture* target_ = nullptr;
    GTexture* frustum_ = nullptr;
    bool imageDrawn_ = false;
};

// GFXSky: the sky of the main image and of the water's reflection: a dome coloured from the sky-colour
// texture by time of day and sun, a fixed field of stars and a scrolling cloud plane.
#pragma once

#include <array>
#include <cstdint>
#include <span>

class GMesh;
class GVertexBuffer;
struct GPixelShader;
struct GSkySettings;
struct GVertexDeclaration;
struct GVertexShader;

constexpr uint32_t GFXSkyStarCount = 3000;

// The stars, four floats each: a unit direction and a brightness, the same on every run.
void GFXMakeStars(std::span<float, GFXSkyStarCount * 4> stars);

// A cloud scroll offset, moved by speed one ten-thousandth of a unit per draw along the direction
// (degrees) and brought back into [0, 1).
struct GFXCloudScroll {
    float u = 0.0f, v = 0.0f;
    void Advance(float directionDegrees, float speed);
};

class GFXSky {
public:
    // Render thread. A resource that cannot be made stays empty; set-up goes on with the next.
    void SetUp();
    void TakeDown();

    // The sky around the eye; reflected mirrors the dome and clouds below the water. Nothing without
    // the dome mesh. Both cloud offsets move at every call.
    void Draw(const GSkySettings& sky, std::span<const float, 16> viewProjection,
              const std::array<float, 3>& eye, const std::array<float, 3>& sunDirection, bool reflected);

    const GFXCloudScroll& DomeScroll() const { return domeScroll_; }
    const GFXCloudScroll& CloudScroll() const { return cloudScroll_; }

private:
    uint32_t starCount_ = GFXSkyStarCount;
    GVertexShader* colorVertex_ = nullptr;
    GPixelShader* colorPixel_ = nullptr;
    GVertexShader* cloudVertex_ = nullptr;
    GVertexDeclaration* starDeclaration_ = nullptr;
    GVertexShader* starVertex_ = nullptr;
    GMesh* dome_ = nullptr;
    GMesh* cloudPlane_ = nullptr;
    GVertexBuffer* stars_ = nullptr;
    // They live for the whole run and change only when the sky is drawn.
    GFXCloudScroll domeScroll_, cloudScroll_;
};

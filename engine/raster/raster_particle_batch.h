// Particle effects drawn on the GPU from one static batch of 4,096 quads of random numbers; each
// emitter is 18 vertex-shader constants and one draw.
#pragma once

#include <cstdint>

class GTexture;
class GVertexBuffer;
class GIndexBuffer;
struct GVertexDeclaration;
struct GVertexShader;

constexpr uint32_t ParticleBatchSize = 4096;
constexpr uint32_t ParticleVertexSize = 48;
constexpr uint32_t ParticleSeed = 2777;

// Members of the raster state; built at set-up, released at take-down, never changed in between.
struct RasterParticleBatch {
    GVertexDeclaration* declaration = nullptr;
    GVertexShader* shader = nullptr;
    GVertexBuffer* vertices = nullptr;
    GIndexBuffer* indices = nullptr;
};

// A value at the previous step and at the current one, blended by the step fraction.
struct ParticlePair {
    float previous = 0.0f;
    float current = 0.0f;
};

// An emitter's settings as its render twin keeps them; names are the particle object's properties.
struct ParticleBatchParams {
    GTexture* Texture = nullptr;
    uint32_t ParticleCount = 0;
    float Gravity = 0.0f;
    float Frequency = 0.0f;
    float WaveIntensity = 0.0f;
    float ConeAngleMax = 0.0f;
    float ConeAngleMin = 0.0f;
    float ColapseRate = 0.0f;
    float EmiterScale[3] = {};
    float Color1[3] = {};
    float Color2[3] = {};
    float Opacity_Initial = 0.0f;
    float Opacity_Change1 = 0.0f;
    float Opacity_EndChange1 = 0.0f;
    float Opacity_Change2 = 0.0f;
    float Opacity_BeginChange2 = 0.0f;
    float LightingEffect = 0.0f;
    float Size_Initial = 0.0f;
    float Size_Change1 = 0.0f;
    float Size_EndChange1 = 0.0f;
    float Size_Change2 = 0.0f;
    float Size_BeginChange2 = 0.0f;
    float Speed = 0.0f;
    float LifeSpan = 0.0f;
    uint8_t IsCubic = 0;
    uint8_t RotateRandomly = 0;
    // Degrees per second.
    float RotationSpeed = 0.0f;
    // Set by the particle objects for the shader (P1 and P2 of its constants).
    ParticlePair Pair1;
    ParticlePair Pair2;
    ParticlePair Time;
};

// Render thread only. Failures are logged by the declaration, shader and buffer code; a missing shader
// draws without a vertex shader.
void RasterCreateParticleBatch();
void RasterReleaseParticleBatch();
// M: 16 floats, four rows of four; emitter: 12 floats, three rows of four; tint: red, green, blue;
// time in seconds; t: the step fraction 0 .. 1. The caller sets blending, depth, culling and the pixel
// shader.
void RasterDrawParticleBatch(const ParticleBatchParams& params, const float* m, const float* emitter,
                             const float* tint, double time, float t);

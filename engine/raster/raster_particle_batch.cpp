// The particle batch: random per-particle numbers made once from a fixed seed, and the per-emitter
// constants the particle vertex shader turns into moving, fading, rotating quads.
#include "raster/raster_particle_batch.h"

#include "d3d9/d3d9.h"
#include "raster/g_index_buffer.h"
#include "raster/g_shader.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_declaration.h"
#include "raster/quad_index_buffer.h"
#include "raster/raster_bindings.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "stx/det_math.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Builds one static batch of random quads and draws any emitter from it by changing constants
// alone. RasterCreateParticleBatch makes the declaration, shader and buffers and keeps them in the
// raster state, where RasterDrawParticleBatch finds them and RasterReleaseParticleBatch frees
// them. Each draw binds the batch, packs the emitter's settings into 18 registers and limits the
// index count to the particles wanted, so creation must come first.
constexpr float TwoPi = 6.28318530717958647692f;

struct ParticleVertex {
    float ball[3];
    float cube[3];
    float direction[2];
    float depth0;
    float depth1;
    float corner[2];
};
// The buffer's stride and the offsets in CreateDeclaration rely on this exact layout without
// padding.
static_assert(sizeof(ParticleVertex) == ParticleVertexSize);

constexpr float Corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

// The standard fixes the output of mt19937 for a given seed, so each run draws the same numbers.
// Adding, dropping or reordering a draw changes all particles after it.
class ParticleRandom {
public:
    // u / 2^32 in single precision; rounding can give exactly 1.
    float Unit() { return static_cast<float>(generator_()) * 0x1p-32f; }
    float Signed() { return 2.0f * Unit() - 1.0f; }

private:
    std::mt19937 generator_{ParticleSeed};
};

float Length(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// r / |r|, with zero counted as positive: the quotient would be NaN there.
float SignOf(float r) {
    return std::copysign(1.0f, r);
}

void FillVertices(ParticleVertex* vertices) {
    ParticleRandom random;
    for (uint32_t q = 0; q < ParticleBatchSize; ++q) {
        // Separate declarators are evaluated left to right, so r1 takes the first draw; as
        // arguments of one call their order would be unspecified.
        const float r1 = random.Signed(), r2 = random.Signed(), r3 = random.Signed();
        float ball[3] = {r3, r2, r1};
        // A point outside the unit sphere takes its magnitudes from a redraw that lies inside, but
        // keeps its own signs, so ball stays in the same octant as cube. With r3 = -0.9 and s1 =
        // 0.2, ball[0] becomes -0.2.
        if (Length(r3, r2, r1) > 1.0f) {
            float s1, s2, s3;
            do {
                s1 = random.Signed();
                s2 = random.Signed();
                s3 = random.Signed();
            } while (Length(s1, s2, s3) > 1.0f);
            ball[0] = SignOf(r3) * std::fabs(s1);
            ball[1] = SignOf(r2) * std::fabs(s2);
            ball[2] = SignOf(r1) * std::fabs(s3);
        }
        const float theta = random.Unit() * TwoPi;
        const float depth0 = random.Unit();
        const float depth1 = random.Unit();
        // The four vertices of a quad differ in corner alone; whatever else they carry is shared,
        // so they move as one particle.
        for (uint32_t corner = 0; corner < 4; ++corner) {
            ParticleVertex& v = vertices[4 * q + corner];
            v = {{ball[0], ball[1], ball[2]},
                 {r3, r2, r1},
                 {stx::det::Cos(theta), stx::det::Sin(theta)},
                 depth0,
                 depth1,
                 {Corners[corner][0], Corners[corner][1]}};
        }
    }
}

GVertexDeclaration* CreateDeclaration() {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 32, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_DEPTH, 0},
        {0, 36, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_DEPTH, 1},
        {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 2},
        D3DDECL_END(),
    };
    return RasterCreateVertexDeclaration(elements);
}

// a / b, or 0 when b is 0.
float Ratio(float a, float b) {
    return b == 0.0f ? 0.0f : a / b;
}

float Blend(const ParticlePair& pair, float t) {
    return pair.previous * (1.0f - t) + pair.current * t;
}

// The first three elements of a row scaled to length 0.25 (all 0 for a zero row).
void QuarterAxis(const float* row, float* out) {
    // Row (3, 0, 4) has length 5 and becomes (0.15, 0, 0.2).
    const float length = Length(row[0], row[1], row[2]);
    for (int i = 0; i < 3; ++i)
        out[i] = Ratio(row[i], length) * 0.25f;
    out[3] = 0.0f;
}

} // namespace

void RasterCreateParticleBatch() {
    RasterParticleBatch& batch = Raster().particleBatch;
    batch.declaration = CreateDeclaration();
    batch.shader = RasterLoadVertexShader("raster_robustparticle", batch.declaration);
    batch.vertices = new GVertexBuffer(ParticleBatchSize * 4, ParticleVertexSize);
    {
        GVertexBufferLock lock = batch.vertices->Lock();
        // A failed lock leaves the vertices unfilled, and set-up carries on. The braces end the
        // lock object before the index buffer is made.
        if (lock.Data()) FillVertices(static_cast<ParticleVertex*>(lock.Data()));
    }
    batch.indices = RasterCreateQuadIndexBuffer(ParticleBatchSize);
}

void RasterReleaseParticleBatch() {
    RasterParticleBatch& batch = Raster().particleBatch;
    if (batch.shader) RasterReleaseVertexShader(batch.shader);
    delete batch.shader;
    delete batch.vertices;
    delete batch.indices;
    delete batch.declaration;
    // With the pointers back at null, a second release does nothing.
    batch = {};
}

void RasterDrawParticleBatch(const ParticleBatchParams& p, const float* m, const float* emitter,
                             const float* tint, double time, float t) {
    RasterParticleBatch& batch = Raster().particleBatch;
    RasterSetStreamSourceAndFreq(0, batch.vertices, 1);
    RasterBindStreamSourceAndFreq(1, nullptr, 0, 1);
    RasterSetIndices(batch.indices);
    RasterSetVertexShader(batch.shader);
    RasterSetTexture(0, p.Texture);
    for (DWORD stage = 1; stage < 4; ++stage)
        RasterBindStageTexture(stage, nullptr);

    float light[3];
    // LightingEffect fades between unlit white and the tint: at 0.5, a tint of 0.4 gives 0.7.
    for (int i = 0; i < 3; ++i)
        light[i] = tint[i] * p.LightingEffect + (1.0f - p.LightingEffect);
    const float p1 = Blend(p.Pair1, t), p2 = Blend(p.Pair2, t), now = Blend(p.Time, t);
    // Whole turns are dropped in double precision before narrowing, so the angle stays
    // fine-grained however large time grows. At 90 degrees per second and 10 seconds, 2.5 turns
    // become 0.5.
    const float turns =
        static_cast<float>(std::fmod(static_cast<double>(p.RotationSpeed / 360.0f) * time, 1.0));
    const float phase = -TwoPi * turns;

    // Registers 0 to 3 take m, 4 to 6 the emitter, 7 to 15 the rows below and 16 to 17 the two
    // scaled axes.
    float c[18][4] = {};
    std::copy_n(m, 16, &c[0][0]);
    std::copy_n(emitter, 12, &c[4][0]);
    const float cube = p.IsCubic ? 1.0f : 0.0f, rotate = p.RotateRandomly ? 1.0f : 0.0f;
    // Changes are sent as slopes over their interval: Size_Change2 = 0.5 with Size_BeginChange2 =
    // 0.75 gives 0.5 / 0.25 = 2, and Ratio turns an empty interval into 0 instead of a division by
    // zero. The second colour goes as its difference from the first.
    const float rows[][4] = {
        {p.Frequency, 1.0f - p.WaveIntensity, p.WaveIntensity / p.Frequency, now},
        {p.ConeAngleMin, p.ConeAngleMax - p.ConeAngleMin, p.ColapseRate,
         -0.5f * p.Gravity * p.LifeSpan * p.LifeSpan},
        {p.EmiterScale[0], p.EmiterScale[1], p.EmiterScale[2], std::fabs(p.Speed) * p.LifeSpan},
        {Ratio(p.Size_Change1, p.Size_EndChange1), Ratio(p.Opacity_Change1, p.Opacity_EndChange1),
         p.Size_Initial, p.Opacity_Initial},
        {Ratio(p.Size_Change2, 1.0f - p.Size_BeginChange2),
         Ratio(p.Opacity_Change2, 1.0f - p.Opacity_BeginChange2), p.Size_EndChange1, p.Opacity_EndChange1},
        {p.Size_BeginChange2, p.Opacity_BeginChange2, cube, 0.0f},
        {p1, p2, rotate, phase},
        {p.Color1[0] * light[0], p.Color1[1] * light[1], p.Color1[2] * light[2], 0.0f},
        {(p.Color2[0] - p.Color1[0]) * light[0], (p.Color2[1] - p.Color1[1]) * light[1],
         (p.Color2[2] - p.Color1[2]) * light[2], 0.0f},
    };
    // Copies the nine rows as one run of 36 floats; their order is the register order, and a tenth
    // row would collide with c[16].
    std::copy_n(&rows[0][0], 9 * 4, &c[7][0]);
    QuarterAxis(m, c[16]);
    QuarterAxis(m + 4, c[17]);
    RasterSetVertexShaderConstantF(0, &c[0][0], 18);

    // Counts above the batch size would index past the buffers. 100 particles use 400 vertices and
    // 200 triangles.
    const uint32_t n = std::min(p.ParticleCount, ParticleBatchSize);
    RasterDrawIndexedPrimitive(0, 4 * n, 2 * n);
}

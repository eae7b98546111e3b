// The main-pass batch controls: each writes the per-instance constants of the twins of one leaf
// straight into its register array and draws them, many per instanced draw (plain, overlay,
// vegetation) or one per draw (bump, bump overlay). The block size of a twin is known before
// anything is written, so a twin whose block cannot fit is never written past the array.
#pragma once

#include "render/gfx_light_set.h"
#include "render/gfx_orm_batch_set.h"
#include "render/gfx_orm_twin_record.h"
#include "render/gfx_scene.h"

#include <array>
#include <cstdint>
#include <vector>

#include <xmmintrin.h>

class GAnimation;
class GMesh;
struct GAnimationFrameMatrices;

// The scene values a kind draw copies once for its controls.
struct GFXORMSceneValues {
    GFXORMSceneValues(const GFXScene& scene, float stepFraction);

    // The camera's x, y, z, w projection rows.
    std::array<GFXVec4, 4> viewProjection;
    const std::array<GFXShadowProjector::Row, 3>& shadowTextureRows;
    GFXVec3 cameraEye, cameraForward, ambientColour, sunDirection;
    const std::array<GFXVec4, GFXPlayerSlots>& playerColours;
    const GFXSinkOffsets& sinkOffsets;
    uint32_t stepCount;
    float stepFraction;
};

// The register layouts, one per kind; each returns the registers written from `out`.
enum class GFXORMLayout : uint8_t { Plain, Vegetation, Bump, BumpOverlay };

// Registers of one twin before its lights and bones, by layout and pass.
uint32_t GFXORMBaseRegisters(GFXORMLayout layout, const GFXORMPass& pass);
// Writes the twin's per-instance registers (lights included, bones not); `out` has room for the
// layout's block.
uint32_t GFXORMWriteInstance(GFXORMLayout layout, const GFXORMPass& pass, const GFXORMSceneValues& values,
                             const GFXORMTwinRecord& twin, uint32_t lightCount, GFXConstantRegister* out);
// The frame matrices of the pose a control looked up last: a run's twins mostly share an animation and
// its time, so the frame lookup is made once per change instead of once per twin.
class GFXORMPoses {
public:
    // The animation's frame matrices at the twin's time of this frame (null when it has none).
    const GAnimationFrameMatrices* Frame(const GFXORMTwinRecord& twin, const GFXORMSceneValues& values);

private:
    GAnimation* animation_ = nullptr;
    uint32_t timeBits_ = 0;
    const GAnimationFrameMatrices* frame_ = nullptr;
};
// The twin's bone matrices at the frame's pose, three registers each; the count written.
uint32_t GFXORMWriteBones(const GFXORMTwinRecord& twin, const GFXORMSceneValues& values, GFXORMPoses& poses,
                          GFXConstantRegister* out, uint32_t boneCount);
// A row of a row-major projection times an affine 3 x 4 matrix (implied last row (0, 0, 0, 1)); inline,
// since every pass runs it several times for each twin. Each lane j is (row[0] m[j] + row[1] m[4 + j])
// + row[2] m[8 + j], the last plus row[3]: the sums of the plain loop in its order, four at a time (the
// other lanes add -0, which leaves every value as it is, a zero's sign too).
inline GFXConstantRegister GFXORMRowTimes(const GFXVec4& row, const GFXMatrix34& m) {
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(row[0]), _mm_loadu_ps(&m[0])),
                                             _mm_mul_ps(_mm_set1_ps(row[1]), _mm_loadu_ps(&m[4]))),
                                  _mm_mul_ps(_mm_set1_ps(row[2]), _mm_loadu_ps(&m[8])));
    GFXConstantRegister out;
    _mm_storeu_ps(out.data(), _mm_add_ps(sum, _mm_set_ps(row[3], -0.0f, -0.0f, -0.0f)));
    return out;
}
// The twin's sinking offset this step (0 for a twin that is not sinking).
float GFXORMSinkOf(const GFXORMTwinRecord& twin, const GFXSinkOffsets& sinks);
// The twin's world matrix with its sinking offset added to the z translation; inline, since every pass
// runs it for each twin and most frames have no sinking twin.
inline GFXMatrix34 GFXORMSunkMatrix(const GFXORMTwinRecord& twin, const GFXSinkOffsets& sinks) {
    GFXMatrix34 ms = twin.matrix;
    ms[11] += sinks.perStep.empty() ? 0.0f : GFXORMSinkOf(twin, sinks);
    return ms;
}
// Logged once per animation: a skeleton too large for one instance's registers is not drawn.
void GFXORMWarnSkeletonTooLarge(const GFXORMTwinRecord& twin, uint32_t bones);
// The ambient colour of the twin: the creature template's multiplier applied when it has one.
GFXVec3 GFXORMAmbientOf(const GFXORMTwinRecord& twin, const GFXVec3& ambient);

// The instanced controls: register 0 holds (stride, 0, 0, 0), instance i from 1 + i x stride.
class GORBC_Instanced {
public:
    static constexpr uint32_t ArrayRegisters = 256;

    GORBC_Instanced(GFXORMLayout layout, GVertexShader* const* vertexShaders,
                    GPixelShader* const* pixelShaders, const GFXORMPass& pass,
                    const GFXORMSceneValues& values, uint32_t limit, uint32_t uploadStart);
    virtual ~GORBC_Instanced() = default;

    void SetLightCount(uint32_t n);
    // Writes the twin at 1 + count x stride; the register after what was written.
    uint32_t Add(const GFXORMTwinRecord& twin);
    void Draw();
    virtual void Flush() {
        if (count > 0) Draw();
    }
    // One light map of a leaf, static or animated twins (the walk has bound the mesh).
    void DrawStaticRun(const std::vector<GFXORMInstance>& twins, uint32_t lights);
    void DrawAnimatedRun(const std::vector<GFXORMInstance>& twins, uint32_t lights);
    // Stride of an animated block: the largest that still fits the array with its upload start.
    uint32_t MaxBlock() const { return ArrayRegisters - uploadStart_ - 1; }

    GMesh* currentMesh = nullptr;
    uint32_t baseRegisters;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t lightCount = 0;
    uint32_t boneCount = 0;
    std::array<GFXConstantRegister, ArrayRegisters> constants;

private:
    GFXORMLayout layout_;
    GVertexShader* const* vertexShaders_;
    const GFXORMPass& pass_;
    const GFXORMSceneValues& values_;
    GFXORMPoses poses_;
    uint32_t limit_;
    uint32_t uploadStart_;
};

class GORBC_Pln_Static : public GORBC_Instanced {
public:
    GORBC_Pln_Static(GVertexShader* const* vertexShaders, GPixelShader* const* pixelShaders,
                     const GFXORMPass& pass, const GFXORMSceneValues& values)
        : GORBC_Instanced(GFXORMLayout::Plain, vertexShaders, pixelShaders, pass, values, 252,
                          pass.aboveWater ? 2 : 3) {}
};
class GORBC_Pln_Ani : public GORBC_Pln_Static {
public:
    using GORBC_Pln_Static::GORBC_Pln_Static;
};
class GORBC_Ovr_Static : public GORBC_Pln_Static {
public:
    using GORBC_Pln_Static::GORBC_Pln_Static;
};
class GORBC_Ovr_Ani : public GORBC_Ovr_Static {
public:
    using GORBC_Ovr_Static::GORBC_Ovr_Static;
};
class GORBC_Veg : public GORBC_Instanced {
public:
    GORBC_Veg(GVertexShader* const* vertexShaders, GPixelShader* const* pixelShaders, const GFXORMPass& pass,
              const GFXORMSceneValues& values)
        : GORBC_Instanced(GFXORMLayout::Vegetation, vertexShaders, pixelShaders, pass, values, 248, 5) {}
};

// The bump controls: one twin per draw, its registers from 0, pixel constants set per twin.
class GORBC_Single {
public:
    static constexpr uint32_t ArrayRegisters = 512;

    // pixelShaders: the three of one mask state (0, 3, 6 lights), two entries apart.
    GORBC_Single(GFXORMLayout layout, GVertexShader* const* vertexShaders, GPixelShader* const* pixelShaders,
                 const GFXORMPass& pass, const GFXORMSceneValues& values);

    void SetPixelShaders(GPixelShader* const* pixelShaders) { pixelShaders_ = pixelShaders; }
    void SetLightCount(uint32_t n);
    uint32_t Add(const GFXORMTwinRecord& twin);
    void Draw(const GFXORMTwinRecord& twin, uint32_t registerCount);
    void DrawRun(const std::vector<GFXORMInstance>& twins, uint32_t lights, bool animated);

    GMesh* currentMesh = nullptr;
    uint32_t lightCount = 0;
    std::array<GFXConstantRegister, ArrayRegisters> constants;

private:
    GFXORMLayout layout_;
    GVertexShader* const* vertexShaders_;
    GPixelShader* const* pixelShaders_;
    const GFXORMPass& pass_;
    const GFXORMSceneValues& values_;
    GFXORMPoses poses_;
};

class GORBC_Bmp : public GORBC_Single {
public:
    GORBC_Bmp(GVertexShader* const* vertexShaders, GPixelShader* const* pixelShaders, const GFXORMPass& pass,
              const GFXORMSceneValues& values)
        : GORBC_Single(GFXORMLayout::Bump, vertexShaders, pixelShaders, pass, values) {}
};
class GORBC_Ovb : public GORBC_Single {
public:
    GORBC_Ovb(GVertexShader* const* vertexShaders, GPixelShader* const* pixelShaders, const GFXORMPass& pass,
              const GFXORMSceneValues& values)
        : GORBC_Single(GFXORMLayout::BumpOverlay, vertexShaders, pixelShaders, pass, values) {}
};

// The draws that read the batch set's side containers: sphere icons, text labels, particle effects and
// highlight outlines.
#include "base/engine_clock.h"
#include "objects/particle_emitter_fields.h"
#include "raster/g_font.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_particle_batch.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm.h"
#include "render/gfx_orm_batch_controls.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_scene.h"
#include "render/gfx_sphere_icon.h"
#include "render/gfx_text_object.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <tuple>

namespace {

// Each draw method walks one container of the batch set, returns at once when it is empty, and
// sets the device states it depends on before its first draw. Icons are packed into shared
// constant registers and drawn as instances, labels are projected to the screen on the processor,
// particles are sorted by texture, and highlighted twins go through two passes, first into the
// stencil and then in colour. The instance stream and the stencil test are switched off at the end
// of their methods.
constexpr uint32_t IconsPerDraw = 80;
// The outline keeps room for this many bones: 6 + 3 x 75 registers.
constexpr uint32_t HighlightBones = 75;

// The frequency applies to stream 0: a plain 1 draws the mesh once, while
// D3DSTREAMSOURCE_INDEXEDDATA combined with a count repeats it for that many instances. The caller
// binds the shaders and any second stream.
void DrawWholeMesh(const GMesh& mesh, UINT frequency) {
    RasterSetIndices(mesh.indexBuffer.get());
    RasterSetStreamSourceAndFreq(0, mesh.vertexBuffer.get(), frequency);
    RasterDrawIndexedPrimitive(0, mesh.vertexCount, mesh.triangleCount);
}

void UploadViewProjection(const GCamera& camera, UINT start) {
    RasterSetVertexShaderConstantF(start, &camera.ViewProjection()[0].x, 4);
}

// UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so in valid text each
// character adds one through its lead byte: the bytes 41 C3 A9 give 2, not 3.
uint32_t CodePoints(const std::string& text) {
    return static_cast<uint32_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

ParticleBatchParams BatchParams(const ParticleEmitterSettings& s) {
    ParticleBatchParams p;
    p.Texture = s.Texture;
    p.ParticleCount = s.ParticleCount;
    // The table pairs a settings member with its batch member through member pointers, so a field
    // added there is carried over without new code here, as long as its kind has a case.
    for (const ParticleEmitterField& field : ParticleEmitterFields()) {
        switch (field.kind) {
        case ParticleEmitterField::Number:
        case ParticleEmitterField::Angle:
            p.*field.batchNumber = s.*field.number;
            break;
        case ParticleEmitterField::Vector:
            std::copy((s.*field.vector).begin(), (s.*field.vector).end(), p.*field.batchVector);
            break;
        case ParticleEmitterField::Flag:
            p.*field.batchFlag = s.*field.flag ? 1 : 0;
            break;
        }
    }
    p.Pair1 = {s.AgeMin[0], s.AgeMin[1]};
    p.Pair2 = {s.AgeMax[0], s.AgeMax[1]};
    p.Time = {s.Time[0], s.Time[1]};
    return p;
}

} // namespace

const std::vector<GFXParticleEffect*>& GFXORMBatchSet::Particles() {
    // The emitter record's first word is its texture: compared as an unsigned address, it keeps the
    // particles of one texture together, then each texture's twins by address.
    static_assert(offsetof(ParticleEmitterSettings, Texture) == 0);
    const auto key = [](const GFXParticleEffect* p) {
        return std::make_tuple(reinterpret_cast<uintptr_t>(p->Settings().Texture),
                               reinterpret_cast<uintptr_t>(p));
    };
    // The address in the key makes equal entries neighbours, which std::unique needs to drop an
    // effect filed more than once: A, B, A of one texture sort to A, A, B and leave A, B.
    std::sort(particles_.begin(), particles_.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
    particles_.erase(std::unique(particles_.begin(), particles_.end()), particles_.end());
    return particles_;
}

void GFXORMBatchSet::DrawSphereIcons(const GFXORM& module, const GCamera& camera) {
    GMesh* sphere = Raster().builtIns.geoSphereStatic;
    if (sphereIcons_.empty() || !sphere) return;
    RasterEnableZBuffer();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
    RasterSetVertexShader(module.iconVertexShader);
    UploadViewProjection(camera, 0);
    // Stream 1 advances once per instance, so each copy of the sphere reads its own entry while
    // stream 0 repeats the vertices.
    RasterSetStreamSourceAndFreq(1, Raster().builtIns.instanceIndexBuffer, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    // Without vertex shader 3.0 there is no instancing: one icon per draw.
    const uint32_t perDraw = Raster().shaderModel >= 0x30 ? IconsPerDraw : 1;
    // Three registers per icon, uploaded from register 4 because the view projection holds 0 to 3.
    // A full batch of 80 fills 240 registers and ends at 243, within the 256 that vertex shader
    // 3.0 guarantees.
    std::array<GFXConstantRegister, 3 * IconsPerDraw> registers;
    uint32_t pending = 0;
    const auto draw = [&] {
        RasterSetVertexShaderConstantF(4, registers[0].data(), 3 * pending);
        DrawWholeMesh(*sphere, D3DSTREAMSOURCE_INDEXEDDATA | pending);
        pending = 0;
    };
    for (const GFXSphereIcon* icon : sphereIcons_) {
        GFXConstantRegister* at = &registers[3 * pending];
        at[0] = {icon->position[0], icon->position[1], icon->position[2], 0.0f};
        at[1] = {icon->radius, icon->radius, icon->radius, 1.0f};
        at[2] = icon->colour;
        // A full batch goes out at once and resets pending, so the next icon starts at the front
        // of the array and cannot run past its end. With shader model 3.0, 200 icons give draws of
        // 80, 80 and, after the loop, 40.
        if (++pending == perDraw) draw();
    }
    if (pending > 0) draw();
    // Stream 1 would otherwise stay in instance mode for the draws that follow.
    RasterSetStreamSourceAndFreq(1, nullptr, 1);
}

void GFXORMBatchSet::DrawTextLabels(const GFXORM& module, const GCamera& camera) {
    if (textLabels_.empty() || !module.labelFont) return;
    RasterSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
    RasterSetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    for (const D3DSAMPLERSTATETYPE filter : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
        RasterSetSamplerState(0, filter, D3DTEXF_POINT);
    const GCamera::plane* rows = camera.ViewProjection();
    const GFontSpan white{0, {1.0f, 1.0f, 1.0f}};
    for (const GFXTextObject* label : textLabels_) {
        const GFXVec3& p = label->position;
        const auto dot = [&](const GCamera::plane& r) { return r.x * p[0] + r.y * p[1] + r.z * p[2] + r.w; };
        const float w = dot(rows[3]);
        // A label at the eye's depth has no place on the screen.
        if (!(w != 0.0f)) continue;
        // Dividing by w turns clip coordinates into screen ones, visible from -1 to 1: a row
        // product of 5 with w 10 lands at 0.5. The length is given in characters, not bytes.
        module.labelFont->DrawText(label->text, 0, static_cast<int32_t>(CodePoints(label->text)),
                                   dot(rows[0]) / w, dot(rows[1]) / w, 0.0f, &white, 1, 1.0f, false);
    }
}

void GFXORMBatchSet::DrawParticles(const GCamera& camera, const std::array<float, 3>& lightColour,
                                   float stepFraction) {
    if (particles_.empty()) return;
    RasterSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    RasterSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    RasterSetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelSimpleTexture]);
    for (DWORD sampler = 0; sampler < 4; ++sampler)
        RasterSetSamplerAddress(sampler, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    // Dividing as a double keeps fractions that a float would lose at large counts; a clock value
    // of 25000000 becomes 2.5.
    const double seconds = static_cast<double>(EngineClock()) / 10000000.0;
    const float* viewProjection = &camera.ViewProjection()[0].x;
    for (const GFXParticleEffect* effect : Particles())
        RasterDrawParticleBatch(BatchParams(effect->Settings()), viewProjection, effect->matrix.data(),
                                lightColour.data(), seconds, stepFraction);
}

void GFXORMBatchSet::DrawHighlights(const GFXORM& module, const GFXScene& scene, float stepFraction) {
    if (highlights_[0].empty() && highlights_[1].empty()) return;
    const GFXORMSceneValues values(scene, stepFraction);
    GFXORMPoses poses;
    // Register 0 is the colour, 1 the offset, 2 to 5 the matrix and 6 onwards the bones, three
    // registers each. The two passes write 0 and 1 themselves; prepare writes the rest.
    std::array<GFXConstantRegister, 6 + 3 * HighlightBones> registers{};
    // Writes the twin's matrix and bones from r2 and binds what it draws with; false for a twin that
    // cannot be outlined.
    const auto prepare = [&](const GFXModeledObject& object, bool animated) -> uint32_t {
        const GFXORMTwinRecord twin = GFXORMTwinRecord::Of(object);
        GMesh* mesh = twin.mesh;
        if (!mesh) return 0;
        const uint32_t bones = animated ? twin.bones : 0;
        if (bones > HighlightBones) {
            GFXORMWarnSkeletonTooLarge(twin, bones);
            return 0;
        }
        const GFXMatrix34 sunk = GFXORMSunkMatrix(twin, values.sinkOffsets);
        for (int i = 0; i < 4; ++i)
            registers[2 + i] = GFXORMRowTimes(values.viewProjection[i], sunk);
        if (animated) GFXORMWriteBones(twin, values, poses, &registers[6], bones);
        RasterSetVertexShader(module.plnPair[animated ? 1 : 0]);
        RasterSetTexture(0, twin.texture);
        RasterSetIndices(mesh->indexBuffer.get());
        RasterSetStreamSourceAndFreq(0, mesh->vertexBuffer.get(), 1);
        // The count covers what this twin uses: 6 for a static twin, 36 for one with ten bones. It
        // cannot be 0 here, so callers take 0 as the sign to skip the twin.
        return 6 + 3 * bones;
    };
    const auto draw = [](const GMesh& mesh, uint32_t registerCount, const GFXConstantRegister* from) {
        RasterSetVertexShaderConstantF(0, from->data(), registerCount);
        RasterDrawIndexedPrimitive(0, mesh.vertexCount, mesh.triangleCount);
    };
    const auto forEach = [&](auto visit) {
        // The twin's address is the third part of the key, so a highlighted twin must still be
        // alive when this runs.
        for (const bool animated : {true, false})
            for (const auto& [key, colour] : highlights_[animated ? 1 : 0])
                visit(*reinterpret_cast<const GFXModeledObject*>(std::get<2>(key)), animated, colour);
    };

    // Marking: the twins' shapes into the stencil, no colour.
    RasterSetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterSetRenderState(D3DRS_STENCILENABLE, TRUE);
    RasterSetRenderState(D3DRS_STENCILREF, 1);
    RasterSetRenderState(D3DRS_STENCILMASK, 1);
    RasterSetRenderState(D3DRS_STENCILWRITEMASK, 1);
    RasterSetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    RasterSetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    RasterSetRenderState(D3DRS_COLORWRITEENABLE, 0);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelAlphaOnlyTexture]);
    RasterDisableAlphaBlend();
    RasterEnableAlphaTest(127);
    registers[0] = {1.0f, 1.0f, 0.0f, 1.0f};
    registers[1] = {0.0f, 0.0f, 0.0f, 0.0f};
    forEach([&](const GFXModeledObject& twin, bool animated, const std::array<float, 4>&) {
        if (const uint32_t n = prepare(twin, animated)) draw(*twin.Mesh(), n, registers.data());
    });

    // Outline: each twin in its colour four times, a pixel aside each way, tested against the marks.
    RasterEnableZTestNoWrite();
    RasterSetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    RasterSetRenderState(D3DRS_STENCILREF, 1);
    RasterSetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    RasterSetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    const D3DPRESENT_PARAMETERS& screen = Raster().presentParameters;
    // Clip space is two units wide, so one pixel of a 1920 wide back buffer is 2 / 1920, about
    // 0.00104. A size of 0 gives no offset instead of a division by zero.
    const float dx = screen.BackBufferWidth ? 2.0f / static_cast<float>(screen.BackBufferWidth) : 0.0f;
    const float dy = screen.BackBufferHeight ? 2.0f / static_cast<float>(screen.BackBufferHeight) : 0.0f;
    const std::array<GFXConstantRegister, 4> offsets{
        {{-dx, 0.0f, 0.0f, 0.0f}, {dx, 0.0f, 0.0f, 0.0f}, {0.0f, dy, 0.0f, 0.0f}, {0.0f, -dy, 0.0f, 0.0f}}};
    forEach([&](const GFXModeledObject& twin, bool animated, const std::array<float, 4>& colour) {
        const uint32_t n = prepare(twin, animated);
        if (n == 0) return;
        const float alpha = colour[3] * 127.0f;
        // The alpha reference follows the highlight's own alpha: 0.5 gives 63.5, cut to 63.
        // Converting a negative or too large float to an unsigned integer is undefined, so zero,
        // negative and NaN values become 0 and large ones stop at 255.
        RasterEnableAlphaTest(alpha > 0.0f ? static_cast<DWORD>(std::min(alpha, 255.0f)) : 0);
        registers[0] = colour;
        for (const GFXConstantRegister& offset : offsets) {
            registers[1] = offset;
            draw(*twin.Mesh(), n, registers.data());
        }
    });
    // Left on, the stencil test would apply to later draws too.
    RasterSetRenderState(D3DRS_STENCILENABLE, FALSE);
}

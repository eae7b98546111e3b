// The per-instance register layouts of the object kinds and the controls that batch and draw them.
#include "render/gfx_orm_batch_controls.h"

#include "creatures/g_unit_creature_template.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/raster_bindings.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "render/gfx_modeled_object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The mirror of the twin's matrix about its section's water level.
GFXMatrix34 Mirrored(const GFXORMTwinRecord& twin) {
    // Only the height row changes: a height h becomes 2 * level - h, so with the water at 10 a
    // point at 13 lands at 7. The copy starts from the record's own matrix, without the sink that
    // GFXORMSunkMatrix applies. A twin outside a section falls back on its own waterHeight.
    GFXMatrix34 m = twin.matrix;
    const GFXModeledObject& object = *twin.twin;
    const float level = object.Section() ? object.Section()->waterLevel : object.waterHeight;
    m[8] = -m[8];
    m[9] = -m[9];
    m[10] = -m[10];
    m[11] = 2.0f * level - twin.matrix[11];
    return m;
}

// A player index outside the table takes the colour of slot 0 instead of reading past the end.
const GFXVec4& PlayerColour(const GFXORMTwinRecord& twin, const GFXORMSceneValues& values) {
    return values.playerColours[twin.playerIndex < GFXPlayerSlots ? twin.playerIndex : 0];
}

// Index 0 is the lowest byte, and 0 to 255 maps to 0 to 1: for 0x00FF8000, index 2 gives 1.0 and
// index 1 gives 128 / 255, about 0.5.
float Byte(uint32_t word, int index) {
    return static_cast<float>((word >> (8 * index)) & 0xFFu) / 255.0f;
}

// Writes the registers shared by the plain and bump layouts (r ... r + 8); the count.
uint32_t WriteCommon(const GFXORMPass& pass, const GFXORMSceneValues& values, const GFXORMTwinRecord& twin,
                     const GFXMatrix34& ms, GFXConstantRegister* out) {
    // Multiplying by the transposed 3x3 part turns the sun direction into the twin's own space,
    // since a rotation's transpose is its inverse. Normalising then takes out a uniform scale.
    const GFXVec3& d = values.sunDirection;
    const GFXVec3 local = Normalised(GFXVec3{ms[0] * d[0] + ms[4] * d[1] + ms[8] * d[2],
                                             ms[1] * d[0] + ms[5] * d[1] + ms[9] * d[2],
                                             ms[2] * d[0] + ms[6] * d[1] + ms[10] * d[2]});
    out[0] = {local[0], local[1], local[2], twin.opacity};
    // The mirror applies to the projected position alone; the sun direction and the shadow rows
    // keep the unmirrored matrix, so a reflected twin is lit and shadowed as the real one is.
    const GFXMatrix34 mr = pass.reflection ? Mirrored(twin) : ms;
    for (int i = 0; i < 4; ++i)
        out[1 + i] = GFXORMRowTimes(values.viewProjection[i], mr);
    for (int i = 0; i < 3; ++i)
        out[5 + i] = GFXORMRowTimes(values.shadowTextureRows[i], ms);
    out[8] = {1.0f, 1.0f, 1.0f, twin.fadeSlope};
    return 9;
}

// The plane is in the twin's own space: its dot product with a vertex (x, y, z, 1) is the signed
// height above waterHeight + clipOffset. With water at 10, offset 0.5 and clipSign 1, a vertex at
// height 12 gives 1.5; with clipSign -1 it gives -1.5.
GFXConstantRegister ClipPlane(const GFXORMPass& pass, const GFXORMTwinRecord& twin, const GFXMatrix34& ms) {
    const float s = pass.clipSign;
    return {s * ms[8], s * ms[9], s * ms[10], s * (ms[11] - (twin.twin->waterHeight + pass.clipOffset))};
}

// The below-water block: the matrix without sink, the eye with the water ratio, the water colour.
uint32_t WriteBelowWater(const GFXORMSceneValues& values, const GFXORMTwinRecord& record, bool full,
                         GFXConstantRegister* out) {
    // Writes five registers when full and two otherwise. The vegetation layout has its matrix rows
    // at the start of the block already, so it leaves them out here.
    const GFXModeledObject& twin = *record.twin;
    const GFXMatrix34& m = record.matrix;
    uint32_t n = 0;
    if (full)
        for (int i = 0; i < 3; ++i)
            out[n++] = {m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]};
    const GFXVec3& eye = values.cameraEye;
    out[n++] = {eye[0], eye[1], eye[2], twin.waterHeight / twin.waterDepth};
    // The plain layout gives red, green, blue; the vegetation layout the bytes as stored.
    const uint32_t c = twin.waterColour;
    out[n++] = full ? GFXConstantRegister{Byte(c, 2), Byte(c, 1), Byte(c, 0), 1.0f / twin.waterDepth}
                    : GFXConstantRegister{Byte(c, 0), Byte(c, 1), Byte(c, 2), 1.0f / twin.waterDepth};
    return n;
}

} // namespace

GFXORMSceneValues::GFXORMSceneValues(const GFXScene& scene, float stepFraction)
    : shadowTextureRows(scene.shadowProjector.textureRows), cameraEye{scene.camera.position.x,
                                                                      scene.camera.position.y,
                                                                      scene.camera.position.z},
      cameraForward{scene.camera.forward.x, scene.camera.forward.y, scene.camera.forward.z},
      ambientColour(scene.ambientColour), sunDirection(scene.sunDirection),
      playerColours(scene.playerColours), sinkOffsets(scene.sinkOffsets), stepCount(scene.stepCount),
      stepFraction(stepFraction) {
    const auto* rows = scene.camera.ViewProjection();
    for (int i = 0; i < 4; ++i)
        viewProjection[i] = {rows[i].x, rows[i].y, rows[i].z, rows[i].w};
}

// These counts must agree with what GFXORMWriteInstance lays down, because the instanced control
// places bones from them and both controls check their room with them. A clipped above-water Plain
// block is 9 common registers, the player colour, the ambient colour and the clip plane: 12.
uint32_t GFXORMBaseRegisters(GFXORMLayout layout, const GFXORMPass& pass) {
    const uint32_t clip = pass.clipped ? 1 : 0, below = pass.belowWater ? 5 : 0;
    switch (layout) {
    case GFXORMLayout::Plain:
        return 10 + (pass.aboveWater ? 1 : 0) + clip + below;
    case GFXORMLayout::Vegetation:
        // Three matrix rows, four projection rows, three shadow rows and the player colour make
        // 11; aboveWater adds nothing here.
        return 11 + clip + below;
    case GFXORMLayout::Bump:
        return 9 + clip + below;
    case GFXORMLayout::BumpOverlay:
        // The overlay's optional registers start at a fixed 36, not straight after the nine common
        // ones.
        return 36 + clip + below;
    }
    return 0;
}

// Only creature templates scale the ambient colour, per channel; a twin with no template or one of
// another kind gets it unchanged.
GFXVec3 GFXORMAmbientOf(const GFXORMTwinRecord& twin, const GFXVec3& ambient) {
    const auto* creature = twin.objectTemplate ? twin.objectTemplate->As<GUnitCreatureTemplate>() : nullptr;
    if (!creature) return ambient;
    const auto& k = creature->AmbientMultiplier;
    return {ambient[0] * k[0], ambient[1] * k[1], ambient[2] * k[2]};
}

// Fills one twin's block in a fixed order: layout registers, clip plane, below-water block, then
// lights. The caller must provide room for all of it, as nothing is checked here. The return value
// counts the registers up to the end of the lights written.
uint32_t GFXORMWriteInstance(GFXORMLayout layout, const GFXORMPass& pass, const GFXORMSceneValues& values,
                             const GFXORMTwinRecord& twin, uint32_t lightCount, GFXConstantRegister* out) {
    const GFXMatrix34 ms = GFXORMSunkMatrix(twin, values.sinkOffsets);
    uint32_t n = 0;
    if (layout == GFXORMLayout::Vegetation) {
        for (int i = 0; i < 3; ++i)
            out[n++] = {ms[4 * i], ms[4 * i + 1], ms[4 * i + 2], ms[4 * i + 3]};
        const GFXMatrix34 mr = pass.reflection ? Mirrored(twin) : ms;
        for (int i = 0; i < 4; ++i)
            out[n++] = GFXORMRowTimes(values.viewProjection[i], mr);
        for (int i = 0; i < 3; ++i)
            out[n++] = GFXORMRowTimes(values.shadowTextureRows[i], ms);
        out[n++] = PlayerColour(twin, values);
        if (pass.clipped) out[n++] = ClipPlane(pass, twin, ms);
        // The extra 3 skips registers that are left unwritten, so the below-water block takes five
        // registers in this layout too and the lights start where GFXORMBaseRegisters says.
        if (pass.belowWater) n += WriteBelowWater(values, twin, false, out + n) + 3;
        return n + (lightCount ? twin.twin->lightSet.WriteConstants(out + n) : 0);
    }
    n = WriteCommon(pass, values, twin, ms, out);
    if (layout == GFXORMLayout::Plain) {
        out[n++] = PlayerColour(twin, values);
        if (pass.aboveWater) {
            const GFXVec3 ambient = GFXORMAmbientOf(twin, values.ambientColour);
            out[n++] = {ambient[0], ambient[1], ambient[2], 0.0f};
        }
    }
    // Registers 9 to 35 of the block are not written for this layout.
    if (layout == GFXORMLayout::BumpOverlay) n = 36;
    if (pass.clipped) out[n++] = ClipPlane(pass, twin, ms);
    if (pass.belowWater) n += WriteBelowWater(values, twin, true, out + n);
    if (lightCount == 0) return n;
    // Plain blocks take the lights' full constants. The bump layouts take positions here, and
    // GORBC_Single::Draw sends the colours to the pixel shader.
    if (layout == GFXORMLayout::Plain) return n + twin.twin->lightSet.WriteConstantsLocal(ms, out + n);
    return n + twin.twin->lightSet.WritePositionsLocal(ms, out + n);
}

// Named by the animation alone, so one skeleton is reported once whichever kind meets it first.
void GFXORMWarnSkeletonTooLarge(const GFXORMTwinRecord& twin, uint32_t bones) {
    const GAnimation* animation = twin.animation;
    GFXORMWarnOnce("Object draw: animation \"" + (animation ? animation->name : std::string()) + "\" has " +
                   std::to_string(bones) + " bones, more than the shader registers of one instance hold; " +
                   "twins with it are not drawn");
}

// An object without an entry does not sink. An entry of 0.2 with a scale of 0.5 gives 0.1.
float GFXORMSinkOf(const GFXORMTwinRecord& twin, const GFXSinkOffsets& sinks) {
    const auto found = sinks.perStep.find(twin.objectId);
    return found == sinks.perStep.end() ? 0.0f : found->second * sinks.scale;
}

// Remembers a single frame, so neighbouring twins with the same animation at the same time cost
// one lookup. stepCount is not compared: a match returns the remembered frame even if the step has
// changed, so one GFXORMPoses must not be carried from step to step. Without an animation the
// result is null and the remembered frame stays.
const GAnimationFrameMatrices* GFXORMPoses::Frame(const GFXORMTwinRecord& twin, const GFXORMSceneValues& values) {
    GAnimation* animation = twin.animation;
    if (!animation) return nullptr;
    const float time = GFXFrameAnimationTime(twin.animationPosition, twin.animationEnd, values.stepFraction);
    // Compared by bits: one time is one frame of the lookup, and a NaN matches only its own bits.
    const uint32_t bits = std::bit_cast<uint32_t>(time);
    if (animation != animation_ || bits != timeBits_) {
        animation_ = animation;
        timeBits_ = bits;
        frame_ = animation->GetFrameTransforms(values.stepCount, time);
    }
    return frame_;
}

// Fills exactly boneCount bones whatever the frame holds: surplus matrices are dropped and absent
// ones become identity. With boneCount 30 and 28 matrices, 84 registers are copied, 6 come from
// identities, and 90 is returned. A null frame gives identities throughout.
uint32_t GFXORMWriteBones(const GFXORMTwinRecord& twin, const GFXORMSceneValues& values, GFXORMPoses& poses,
                          GFXConstantRegister* out, uint32_t boneCount) {
    const GAnimationFrameMatrices* frame = poses.Frame(twin, values);
    // A bone's three rows are three registers, so the known bones go in one copy.
    static_assert(sizeof(Matrix3x4) == 3 * sizeof(GFXConstantRegister));
    const uint32_t known = frame ? std::min<uint32_t>(boneCount, static_cast<uint32_t>(frame->matrices.size())) : 0;
    if (known) std::memcpy(out[0].data(), frame->matrices.data(), known * sizeof(Matrix3x4));
    for (uint32_t b = known; b < boneCount; ++b) {
        const Matrix3x4 identity = Matrix3x4::Identity();
        std::memcpy(out[3 * b].data(), &identity, sizeof identity);
    }
    return 3 * boneCount;
}

namespace {

// Binds nothing: the mesh's vertex and index buffers must be set on the device beforehand.
void DrawMesh(GMesh* mesh) {
    RasterDrawIndexedPrimitive(0, mesh->vertexCount, mesh->triangleCount);
}

} // namespace

GORBC_Instanced::GORBC_Instanced(GFXORMLayout layout, GVertexShader* const* vertexShaders,
                                 GPixelShader* const* /*pixelShaders*/, const GFXORMPass& pass,
                                 const GFXORMSceneValues& values, uint32_t limit, uint32_t uploadStart)
    : baseRegisters(GFXORMBaseRegisters(layout, pass)), constants{}, layout_(layout),
      vertexShaders_(vertexShaders), pass_(pass), values_(values), limit_(limit), uploadStart_(uploadStart) {}

// Clears the batch, so pending instances must be drawn first; their blocks were also laid out with
// the old stride. Two registers are reserved per light: 11 base registers and 3 lights give a
// stride of 17. vertexShaders_ must point at a run of three entries for 0, 3 and 6 lights. The
// pixel shader is left as it is.
void GORBC_Instanced::SetLightCount(uint32_t n) {
    lightCount = n;
    count = 0;
    stride = baseRegisters + 2 * n;
    RasterSetVertexShader(vertexShaders_[n == 0 ? 0 : n == 3 ? 1 : 2]);
}

// Block 0 starts at register 1, behind the stride register; with a stride of 17 the third block
// starts at 35. The returned index is where the bones go. It comes from the reserved light room
// rather than the count written, so it holds even when a twin fills fewer light registers. Callers
// check the room beforehand.
uint32_t GORBC_Instanced::Add(const GFXORMTwinRecord& twin) {
    const uint32_t at = 1 + count * stride;
    GFXORMWriteInstance(layout_, pass_, values_, twin, lightCount, &constants[at]);
    ++count;
    return at + baseRegisters + 2 * lightCount;
}

// Sends the stride register and all blocks in one upload: three instances of 17 registers make 52.
// An empty batch or a missing mesh draws nothing. The count is not reset, so callers clear it
// before adding again.
void GORBC_Instanced::Draw() {
    if (count == 0 || !currentMesh) return;
    constants[0] = {static_cast<float>(stride), 0.0f, 0.0f, 0.0f};
    RasterSetVertexShaderConstantF(uploadStart_, constants[0].data(), stride * count + 1);
    // Direct3D 9 repeats the indexed geometry of stream 0 count times. The setting outlasts this
    // draw, so later draws without instancing need it reset.
    RasterSetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | count);
    DrawMesh(currentMesh);
}

void GORBC_Instanced::DrawStaticRun(const std::vector<GFXORMInstance>& twins, uint32_t lights) {
    SetLightCount(lights);
    for (size_t i = 0; i < twins.size(); ++i) {
        const GFXORMInstance& instance = twins[i];
        if (i + GFXORMPrefetchAhead < twins.size()) GFXORMPrefetch(twins[i + GFXORMPrefetchAhead].record);
        // Using >= leaves room for the stride register. With a limit of 200 and a stride of 17,
        // eleven twins take 188 registers; a twelfth would reach 204, so the batch is drawn first.
        if ((count + 1) * stride >= limit_) {
            Draw();
            count = 0;
        }
        Add(*instance.record);
    }
    Flush();
    count = 0;
}

// A batch has one stride and so one bone count; each change of bone count between neighbours costs
// a draw, and a list grouped by bone count needs the fewest.
void GORBC_Instanced::DrawAnimatedRun(const std::vector<GFXORMInstance>& twins, uint32_t lights) {
    SetLightCount(lights);
    bool runStarted = false;
    for (size_t i = 0; i < twins.size(); ++i) {
        if (i + GFXORMPrefetchAhead < twins.size()) GFXORMPrefetch(twins[i + GFXORMPrefetchAhead].record);
        const GFXORMTwinRecord& twin = *twins[i].record;
        const uint32_t bones = twin.bones;
        // The first twin has to enter here, since SetLightCount leaves a stride without bones.
        if (!runStarted || bones != boneCount || (count + 1) * stride >= limit_) {
            // Must come before the new stride is set, because Draw uploads the waiting blocks by
            // the current one.
            Draw();
            count = 0;
            boneCount = bones;
            // With 30 bones, 3 lights and 11 base registers this is 90 + 6 + 11 = 107.
            stride = 3 * bones + 2 * lightCount + baseRegisters;
            runStarted = true;
        }
        // The twin is skipped, not cut down. Clearing runStarted makes the next twin set up its
        // own batch; the count is already zero here.
        if (stride > MaxBlock()) {
            GFXORMWarnSkeletonTooLarge(twin, bones);
            runStarted = false;
            continue;
        }
        const uint32_t at = Add(twin);
        GFXORMWriteBones(twin, values_, poses_, &constants[at], bones);
    }
    Draw();
    count = 0;
}

GORBC_Single::GORBC_Single(GFXORMLayout layout, GVertexShader* const* vertexShaders,
                           GPixelShader* const* pixelShaders, const GFXORMPass& pass,
                           const GFXORMSceneValues& values)
    : constants{}, layout_(layout), vertexShaders_(vertexShaders), pixelShaders_(pixelShaders), pass_(pass),
      values_(values) {}

// Pixel entries alternate plain and masked, hence the step of two: 6 lights take vertex entry 2
// and pixel entry 4. Both pointers must start at the right view's group.
void GORBC_Single::SetLightCount(uint32_t n) {
    lightCount = n;
    const uint32_t index = n == 0 ? 0 : n == 3 ? 1 : 2;
    RasterSetVertexShader(vertexShaders_[index]);
    RasterSetPixelShader(pixelShaders_[2 * index]);
}

// The block starts at register 0 with no stride register before it, so each twin overwrites the
// last one and must be drawn before the next Add.
uint32_t GORBC_Single::Add(const GFXORMTwinRecord& twin) {
    return GFXORMWriteInstance(layout_, pass_, values_, twin, lightCount, constants.data());
}

void GORBC_Single::Draw(const GFXORMTwinRecord& twin, uint32_t registerCount) {
    if (!currentMesh) return;
    std::array<GFXConstantRegister, 2 + GFXLightSetMaxRecords> pixel{};
    uint32_t n = 0;
    if (layout_ == GFXORMLayout::Bump) {
        // The creature's ambient multiplier counts in above-water passes; other passes use the
        // scene's ambient colour as it is.
        const GFXVec3 ambient =
            pass_.aboveWater ? GFXORMAmbientOf(twin, values_.ambientColour) : values_.ambientColour;
        pixel[n++] = {ambient[0], ambient[1], ambient[2], 0.0f};
    }
    pixel[n++] = PlayerColour(twin, values_);
    if (lightCount) n += twin.twin->lightSet.WriteColours(&pixel[n]);
    // The start differs so that the player colour lands in register 3 either way: the Bump layout
    // puts the ambient colour in 2 before it. Light colours follow from 4.
    RasterSetPixelShaderConstantF(layout_ == GFXORMLayout::Bump ? 2 : 3, pixel[0].data(), n);
    RasterSetVertexShaderConstantF(0, constants[0].data(), registerCount);
    DrawMesh(currentMesh);
}

void GORBC_Single::DrawRun(const std::vector<GFXORMInstance>& twins, uint32_t lights, bool animated) {
    SetLightCount(lights);
    for (const GFXORMInstance& instance : twins) {
        const GFXORMTwinRecord& twin = *instance.record;
        const uint32_t bones = animated ? twin.bones : 0;
        // One register per light is counted here, where the instanced blocks reserve two. With 36
        // base registers and 3 lights, 72 bones make 255 and fit; 73 make 258, and the twin is
        // skipped while the run goes on.
        const uint32_t block = GFXORMBaseRegisters(layout_, pass_) + lightCount + 3 * bones;
        // The device holds 256 vertex registers; the array's 512 are never reached past that.
        const uint32_t room = 256;
        if (block > room) {
            GFXORMWarnSkeletonTooLarge(twin, bones);
            continue;
        }
        // Bones follow directly after the last register Add wrote, so its return value is both
        // their start and the running upload size.
        uint32_t registers = Add(twin);
        if (animated)
            registers += GFXORMWriteBones(twin, values_, poses_, &constants[registers], bones);
        Draw(twin, registers);
    }
}

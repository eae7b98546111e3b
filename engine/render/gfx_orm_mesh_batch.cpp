// The fog-of-war and shadow passes' batch controls.
#include "render/gfx_orm_mesh_batch.h"

#include "raster/g_mesh.h"
#include "raster/raster_bindings.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"

#include <algorithm>

// The values are kept by reference and must outlive the control.
GORBatchControl::GORBatchControl(const GFXORMSceneValues& values, uint32_t head, uint32_t uploadStart,
                                 bool animated)
    : values_(values), head_(head), uploadStart_(uploadStart), animated_(animated) {}

void GORBatchControl::Begin(const GFXORMTwinRecord& twin) {
    // The texture is bound once per batch, from the first twin, so later twins must share it.
    // Clearing count drops anything pending, which is why Feed ends with Flush.
    BindFor(twin);
    count = 0;
    Place(twin, true);
}

void GORBatchControl::Add(const GFXORMTwinRecord& twin) {
    Place(twin, false);
}

void GORBatchControl::Flush() {
    Draw();
    count = 0;
}

void GORBatchControl::Feed(const std::vector<const GFXORMTwinRecord*>& twins) {
    if (twins.empty()) return;
    for (size_t i = 0; i < std::min(twins.size(), GFXORMPrefetchAhead); ++i)
        GFXORMPrefetch(twins[i]);
    Begin(*twins.front());
    for (size_t i = 1; i < twins.size(); ++i) {
        if (i + GFXORMPrefetchAhead < twins.size()) GFXORMPrefetch(twins[i + GFXORMPrefetchAhead]);
        Add(*twins[i]);
    }
    Flush();
}

bool GORBatchControl::Place(const GFXORMTwinRecord& twin, bool restart) {
    const uint32_t bones = animated_ ? twin.bones : 0;
    // With 6 head registers and 20 bones a block is 66 registers. Three fit, since 3 * 66 = 198,
    // but a fourth would reach 264, so it starts a new draw.
    const uint32_t block = head_ + 3 * bones;
    // Checked before anything is written: the array ends at 256 registers.
    if (block >= Limit) {
        GFXORMWarnSkeletonTooLarge(twin, bones);
        return false;
    }
    const bool otherSkeleton = animated_ && static_cast<int32_t>(bones) != boneCount;
    if (restart || otherSkeleton || (count + 1) * stride >= Limit || twin.mesh != currentMesh) {
        // The pending instances are drawn before stride and currentMesh change, because Draw still
        // needs the old ones.
        Draw();
        count = 0;
        boneCount = animated_ ? static_cast<int32_t>(bones) : -1;
        stride = block;
        constants[0] = {static_cast<float>(stride), 0.0f, 0.0f, 0.0f};
        currentMesh = twin.mesh;
    }
    // Register 0 holds the stride, so instances start at 1; with stride 66 they lie at 1, 67 and
    // 133.
    GFXConstantRegister* at = &constants[1 + count * stride];
    FillHead(twin, GFXORMSunkMatrix(twin, values_.sinkOffsets), at);
    if (animated_) GFXORMWriteBones(twin, values_, poses_, at + head_, bones);
    ++count;
    return true;
}

void GORBatchControl::Draw() {
    // A mesh without buffers has nothing to draw from.
    if (count == 0 || !currentMesh || !currentMesh->indexBuffer || !currentMesh->vertexBuffer) return;
    RasterSetVertexShaderConstantF(uploadStart_, constants[0].data(), stride * count + 1);
    RasterSetIndices(currentMesh->indexBuffer.get());
    // The frequency of stream 0 sets how many instances the single draw call repeats the mesh for.
    RasterSetStreamSourceAndFreq(0, currentMesh->vertexBuffer.get(), D3DSTREAMSOURCE_INDEXEDDATA | count);
    RasterDrawIndexedPrimitive(0, currentMesh->vertexCount, currentMesh->triangleCount);
}

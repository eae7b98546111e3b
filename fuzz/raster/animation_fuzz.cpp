// Fuzzes the animation reader with whatever a damaged or hostile animation file holds, then samples
// every accepted animation as the renderer, the portrait and the game do.
#include "fuzz_raster_setup.h"
#include "raster/g_animation.h"
#include "stx/memfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzRasterSetUp("animation");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GAnimation animation(1, "fuzz");
    if (!animation.Load(std::make_shared<stx::memfile::reader>(data, static_cast<uint32_t>(size)))) return 0;
    std::vector<Matrix3x4> bones(animation.boneCount);
    const float end = animation.length;
    for (float time : {0.0f, end * 0.37f, end, end * 3.5f, -1.0f, 1e30f}) {
        animation.FindFrames(time);
        animation.GetBoneMatrices(true, bones.data(), time);
        animation.GetBoneMatrices(false, bones.data(), time);
        animation.GetFrameTransforms(1, time);
        Matrix3x4 point;
        animation.GetBoneTransform(0, point, time);
        animation.GetBoneTransform(animation.effectCount, point, time);
        animation.CountEvents(0, 0, time);
    }
    for (uint32_t frame = 0; frame < animation.frameCount && frame < 64; ++frame)
        animation.ComputeFrameMatrices(frame, bones.data());
    animation.Unload();
    return 0;
}

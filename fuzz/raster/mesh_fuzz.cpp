// Fuzzes the mesh reader with whatever a damaged or hostile mesh file holds, then computes bounds,
// tangents and ray hits of every accepted mesh, posed by a fixed animation when it is skinned.
#include "fuzz_raster_setup.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/mesh_bounds_cache.h"
#include "stx/memfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two frames of three bones, the second turned and moved; bones the mesh names beyond it are its own
// problem to handle.
GAnimation& Pose() {
    static GAnimation animation(1, "pose");
    return animation;
}

std::string PoseFile() {
    std::string bytes = "v002";
    auto put = [&](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(uint32_t{2});
    put(1.0f);
    for (float c : {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 1.0f})
        put(c);
    bytes += "meshtrns";
    put(uint32_t{3});
    for (uint32_t value : {0u, 1u, 2u})
        put(value);
    for (int f = 0; f < 2; ++f)
        for (int b = 0; b < 3; ++b)
            put(AnimationKey{0, 0, f * 0.6f, f ? 0.8f : 1.0f, float(b), 0, float(f)});
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzRasterSetUp("mesh");
    static const std::string pose = PoseFile();
    if (!Pose().Load(std::make_shared<stx::memfile::reader>(pose.data(), static_cast<uint32_t>(pose.size()))))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GMesh mesh(1, "fuzz");
    if (!mesh.Load(std::make_shared<stx::memfile::reader>(data, static_cast<uint32_t>(size)))) return 0;
    // Each input computes afresh rather than finding the previous input's bounds.
    mesh_bounds_cache->Reset();
    mesh.CalcBounds();
    mesh.CalcAnimatedBounds(Pose());
    mesh.PrepareTangents();
    const float plane[4] = {0, 0, -1, 100};
    float best = 1000;
    bool hit = false;
    mesh.IntersectRay(Matrix3x4::Identity(), {0.25f, 0.25f, 50}, {0, 0, -1}, plane, best, hit);
    mesh.IntersectRayAnimated(Pose(), 0.6f, Matrix3x4::Identity(), {0.25f, 0.25f, 50}, {0, 0, -1}, plane,
                              best, hit);
    return 0;
}

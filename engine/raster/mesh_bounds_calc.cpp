// The static and animated bounds of meshes, computed once and kept in the bounds cache.
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/mesh_bounds_cache.h"
#include "raster/mesh_view.h"

#include "base/engine_log.h"

#include <mutex>

namespace {

// Box first, then the radii around its centre, then the capsule fit: each is a pass over every
// position the visit gives, so positions need not be kept.
template <class VisitPositions> MeshBounds BoundsOfPositions(VisitPositions&& visitPositions) {
    MeshBounds bounds;
    MeshBoundsStartBox(bounds);
    visitPositions([&](const Vector3& p) { MeshBoundsGrowBox(bounds, p); });
    bounds.centre = (bounds.boxMinimum + bounds.boxMaximum) * 0.5f;
    visitPositions([&](const Vector3& p) { MeshBoundsGrowRadii(bounds, p); });
    MeshCapsuleFit fit(bounds);
    visitPositions([&](const Vector3& p) { fit.Add(p); });
    MeshBounds::ChooseShape(bounds, fit.Allowed());
    return bounds;
}

} // namespace

const MeshBounds& GMesh::CalcBounds() {
    if (animated || !boundsStale) return bounds;
    MeshBoundsCache& cache = mesh_bounds_cache.get();
    std::lock_guard<std::mutex> guard(cache.staticBoundsLock);
    // Another thread may have computed them while this one waited.
    if (!boundsStale) return bounds;
    MeshBounds result;
    if (!cache.FindStatic(name, result)) {
        std::vector<bool> used;
        MarkUsedVertices(used);
        const MeshView view(*this);
        result = BoundsOfPositions([&](auto&& visit) {
            for (uint32_t v = 0; v < view.VertexCount(); ++v)
                if (used[v]) visit(view.Position(v));
        });
        cache.StoreStatic(name, timeStamp, result);
        engine_log << "Calced bounds for \"" << name << "\" " << timeStamp << std::endl;
    }
    bounds = result;
    // Cleared last: a reader that sees the flag down sees the finished bounds.
    boundsStale = false;
    return bounds;
}

const MeshBounds& GMesh::CalcAnimatedBounds(GAnimation& animation) {
    if (!animated) return bounds;
    MeshBoundsCache& cache = mesh_bounds_cache.get();
    std::lock_guard<std::mutex> guard(cache.animatedBoundsLock);
    if (auto found = animatedBounds.find(animation.resourceId); found != animatedBounds.end())
        return found->second;
    MeshBounds result;
    if (!cache.FindAnimated(name, animation.name, result)) {
        std::vector<bool> used;
        MarkUsedVertices(used);
        const MeshView view(*this);
        // Vertices whose bones the animation lacks cannot be posed and are left out.
        std::vector<uint32_t> posable;
        for (uint32_t v = 0; v < view.VertexCount(); ++v)
            if (used[v] && SkinBonesWithin(view.Skinned(v), animation.boneCount)) posable.push_back(v);
        std::vector<Matrix3x4> bones(animation.boneCount);
        // Every frame counts, for the radii too: a mesh that reaches out mid-animation must not be
        // culled or missed by picking there.
        result = BoundsOfPositions([&](auto&& visit) {
            // The frame count of an animation without bones is not backed by keys; nothing to pose.
            if (posable.empty()) return;
            for (uint32_t f = 0; f < animation.frameCount; ++f) {
                animation.ComputeFrameMatrices(f, bones.data());
                for (uint32_t v : posable)
                    visit(SkinPosition(view.Skinned(v), bones.data()));
            }
        });
        engine_log << "Calced bounds for \"" << name << "\" " << timeStamp << "and \"" << animation.name
                   << " " << animation.timeStamp << "\"" << std::endl;
        cache.StoreAnimated(name, timeStamp, animation.name, animation.timeStamp, result);
    }
    return animatedBounds.emplace(animation.resourceId, result).first->second;
}

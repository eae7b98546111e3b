// The scene's walks over its sections for the three views, and the camera's fitted planes.
#include "render/gfx_cull.h"

#include "render/gfx_reflection_volume.h"
#include "render/gfx_scene.h"
#include "render/gfx_terrain_frame.h"
#include "render/gfx_twin_bounds_cache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using Vec3 = GCamera::vec3;

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Far and near planes and the projection's depth row from the new distances; the side planes and the
// other rows stay as the camera's update left them.
void FitPlanes(GCamera& camera, float nearDistance, float farDistance) {
    camera.nearDistance = nearDistance;
    camera.farDistance = farDistance;
    const Vec3& f = camera.forward;
    const Vec3& eye = camera.position;
    const float eyeDepth = Dot(f, eye);
    camera.frustumPlanes[GCamera::Far] = {-f.x, -f.y, -f.z, eyeDepth + farDistance};
    camera.frustumPlanes[GCamera::Near] = {f.x, f.y, f.z, -(eyeDepth + nearDistance)};
    const float k = farDistance / (farDistance - nearDistance);
    camera.zRow = {f.x * k, f.y * k, f.z * k, (-nearDistance - eyeDepth) * k};
}

// An overlay placement corner in sections, toward zero; one that is not a number counts as 0 and one
// past the range of the section indices is clamped, so the conversion stays defined.
int64_t OverlaySection(float corner) {
    const float section = std::trunc(corner / GFXSectionSize);
    if (!(section > -1.0e9f)) return section < 0.0f ? -1000000000 : 0;
    return section > 1.0e9f ? 1000000000 : static_cast<int64_t>(section);
}

// Row by row.
template <class Visit> void ForEachSection(GFXScene& scene, Visit visit) {
    for (uint32_t y = 0; y < scene.sectionsDown; ++y)
        for (uint32_t x = 0; x < scene.sectionsAcross; ++x)
            visit(scene.Section(x, y));
}

} // namespace

void GFXCullAndGather(GFXScene& scene, GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float stepFraction,
                      const GFXCullSettings& settings) {
    GCamera& camera = scene.camera;
    GFXReflectionVolume& volume = terrainFrame.ReflectionVolume();
    volume.Restart({camera.position.x, camera.position.y, camera.position.z},
                   {camera.forward.x, camera.forward.y, camera.forward.z}, camera.nearDistance);
    const bool pointLights = settings.pointLights && scene.LinkedTwins(GFXTwinKind::Light) > 0;
    // The main walk writes every section's entry before the later walks read it.
    std::vector<GFXSectionCullBounds>& sectionBounds = scene.sectionCullBounds;
    sectionBounds.resize(size_t{scene.sectionsAcross} * scene.sectionsDown);
    GFXTwinBoundsCache twinBounds;
    GFXCullContext context{scene, terrainFrame, ormFrame, settings, stepFraction, volume, pointLights,
                           sectionBounds.data(), twinBounds};
    scene.borderVisible = 0;
    scene.waterVisible = 0;
    float minDepth = 1000000.0f, maxDepth = 1.0f;
    float lowLevel = FLT_MAX, highTop = -FLT_MAX;
    const auto overlayCell = [&](int i) { return OverlaySection(scene.overlayPlacement[i]); };
    const int64_t overlayMinX = overlayCell(0), overlayMinY = overlayCell(1);
    const int64_t overlayMaxX = overlayCell(2), overlayMaxY = overlayCell(3);
    const Vec3 depthPlane{camera.wRow.x, camera.wRow.y, camera.wRow.z};

    for (uint32_t y = 0; y < scene.sectionsDown; ++y)
        for (uint32_t x = 0; x < scene.sectionsAcross; ++x) {
            GFXSceneSection& section = scene.Section(x, y);
            section.interpolatePending = 1;
            if (!section.GatherMainView(context)) continue;
            if (x == 0 || y == 0 || x + 1 == scene.sectionsAcross || y + 1 == scene.sectionsDown)
                scene.borderVisible = 1;
            const GFXBox& box = sectionBounds[section.index].box;
            for (int c = 0; c < 8; ++c) {
                const Vec3 corner{c & 1 ? box.max[0] : box.min[0], c & 2 ? box.max[1] : box.min[1],
                                  c & 4 ? box.max[2] : box.min[2]};
                const float depth = Dot(depthPlane, corner) + camera.wRow.w;
                minDepth = std::min(minDepth, depth);
                maxDepth = std::max(maxDepth, depth);
            }
            section.NoteWater(context);
            if (overlayMinX <= x && x <= overlayMaxX && overlayMinY <= y && y <= overlayMaxY)
                terrainFrame.PassLists().AddOverlaySection(x, y);
            lowLevel = std::min(lowLevel, GFXBlockBox(section).min[2]);
            highTop = std::max(highTop, box.max[2]);
        }

    if (settings.localReflections && !volume.Pieces().empty()) {
        volume.Finish();
        ForEachSection(scene, [&](GFXSceneSection& section) { section.GatherReflectionView(context); });
    }

    if (minDepth > maxDepth) {
        minDepth = 8.0f;
        maxDepth = settings.zoomedOutFarPlane;
    }
    const float farDistance = std::min(scene.cameraState.farPlane, maxDepth);
    const float nearDistance = std::max(minDepth, 8.0f);
    // A far plane at or before the near one would make the depth row infinite.
    FitPlanes(camera, nearDistance, std::max(farDistance, nearDistance + 1.0f));

    GFXShadowProjector& projector = scene.shadowProjector;
    projector.Fit(camera, lowLevel, highTop);
    if (projector.shadowMap && projector.shadowDepth)
        ForEachSection(scene, [&](GFXSceneSection& section) { section.GatherShadowView(context); });
}

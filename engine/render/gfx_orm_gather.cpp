// The main view's filing of modeled twins.
#include "render/gfx_orm_gather.h"

#include "raster/mesh_bounds.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm_frame.h"
#include "render/gfx_scene.h"

namespace {

// The casts trust that kind is the kind of the list the twin was linked in. The default case takes
// AnimatedMaskedModeled, so a further kind added to the caller's loop needs its own case here, or
// it would be cast to the wrong class.
void FileInto(GFXORMBatchSet& set, GFXModeledObject& twin, GFXTwinKind kind) {
    switch (kind) {
    case GFXTwinKind::StaticModeled:
        set.AddStatic(twin);
        break;
    case GFXTwinKind::MaskedModeled:
        set.AddMasked(static_cast<GFXModeledObject_Mask&>(twin));
        break;
    case GFXTwinKind::AnimatedModeled:
        set.AddAnimated(static_cast<GFXModeledObject_Ani&>(twin));
        break;
    default:
        set.AddAnimatedMasked(static_cast<GFXModeledObject_Ani_Mask&>(twin));
        break;
    }
}

} // namespace

void GFXFileMainViewTwins(GFXScene& scene, GFXORMFrame& frame) {
    const GCamera& camera = scene.camera;
    for (uint32_t sy = 0; sy < scene.sectionsDown; ++sy)
        for (uint32_t sx = 0; sx < scene.sectionsAcross; ++sx) {
            GFXSceneSection& section = scene.Section(sx, sy);
            for (const GFXTwinKind kind :
                 {GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled, GFXTwinKind::AnimatedModeled,
                  GFXTwinKind::AnimatedMaskedModeled}) {
                const GFXTwinList& list = section.List(kind);
                // An empty list is skipped before its box is read.
                if (!list.head) continue;
                // A list whose bounds were never grown is tested twin by twin.
                const bool grown = list.box.min[0] <= list.box.max[0];
                // One box test stands for the whole list. The comparison on the x axis alone tells
                // whether the box was ever grown.
                if (grown && !camera.IsBoxVisible({list.box.min[0], list.box.min[1], list.box.min[2]},
                                                  {list.box.max[0], list.box.max[1], list.box.max[2]}))
                    continue;
                for (GFXMapObjectBase* base = list.head; base; base = base->Next()) {
                    auto& twin = static_cast<GFXModeledObject&>(*base);
                    // A NaN opacity is gathered and drawn as transparent.
                    if ((twin.flags & GFXTwinFlags::Detached) || twin.opacity <= 0.0f) continue;
                    const MeshBounds* bounds = twin.Bounds();
                    bool above = false, below = false;
                    // A twin without bounds is not filed. The test fills above and below, which
                    // the two filings that follow read separately.
                    if (!bounds || !twin.IsVisible(*bounds, camera, false, scene, above, below)) continue;
                    // Both flags can be set for a twin that straddles its water, and it is then
                    // filed in both sets under the same kind.
                    if (above) FileInto(frame.mainSet, twin, kind);
                    if (below) FileInto(frame.belowSet, twin, kind);
                }
            }
        }
}

// The per-step section bounds: reset before the objects' update, finished after it.
#include "render/gfx_scene.h"

void GFXScene::ResetSectionBounds() {
    for (GFXSceneSection& section : sections_) {
        section.SetGridBox();
        section.centre = {};
        section.radius = 0.0f;
        section.rect.Clear();
        for (GFXTwinList& list : section.twinLists)
            list.ClearBounds();
    }
}

namespace {

// Nothing a list holds reaches below the section's lowest terrain.
void FinishList(GFXTwinList& list, float lowest) {
    if (list.box.min[2] < lowest) list.box.min[2] = lowest;
    if (list.box.max[2] < lowest) list.box.max[2] = lowest;
    BoxCentreAndRadius(list.box, list.centre, list.radius);
}

} // namespace

void GFXScene::FinishSectionBounds() {
    for (GFXSceneSection& section : sections_) {
        const float lowest = static_cast<float>(section.minElevation);
        section.SetGridBox();
        for (uint32_t kind = 0; kind < GFXTwinKindCount; ++kind) {
            GFXTwinList& list = section.twinLists[kind];
            FinishList(list, lowest);
            // Lights reach far but draw nothing of their own: they leave the section's box alone.
            if (kind == static_cast<uint32_t>(GFXTwinKind::Light)) continue;
            section.box.Grow(list.box);
            section.rect.Grow(list.rect);
        }
        if (section.box.min[2] < lowest) section.box.min[2] = lowest;
        if (section.box.max[2] < lowest) section.box.max[2] = lowest;
        BoxCentreAndRadius(section.box, section.centre, section.radius);
    }
}

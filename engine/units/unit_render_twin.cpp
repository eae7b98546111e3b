// A unit's render twin of one scene slot: refreshed from the unit's render state, handed to the
// map's scenes and followed by the unit's children.
#include "objects/g_twin_flags.h"
#include "units/g_unit_object.h"

#include "units/g_unit_bi.h"

#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "map/g_water_record.h"
#include "raster/g_mesh.h"
#include "stx/number_cast.h"
#include "units/g_unit_object_template.h"
#include "units/g_unit_world.h"

namespace {

using namespace GTwinFlags;

} // namespace

// Keeps one twin for each of two scene slots and reuses it while its animated and masked states
// still match. A change in either replaces the record, which destroys the old one, so a reference
// from an earlier call must not be kept. The low bit picks the slot: 0 and 2 share one. Clearing
// detached brings back a twin that HideRenderTwin had put away. The caller then fills the record
// with SyncRenderTwin and passes it on with FeedRenderTwin.
GModeledTwinRecord& GUnitObject::RefreshTwinRecord(uint32_t slot, bool masked) {
    std::unique_ptr<GModeledTwinRecord>& twin = renderTwins_[slot & 1];
    const bool animated = CurMesh && CurMesh->animated;
    if (!twin || twin->animated != animated || twin->masked != masked) {
        twin = NewTwinRecord<GModeledTwinRecord>(ID, Template, Template->MaxDrawDistance);
        twin->animated = animated;
        twin->masked = masked;
    }
    twin->detached = false;
    return *twin;
}

// Both the engine setting and the template flag must be on. SyncRenderTwin and FeedRenderTwin both
// ask here, so a unit and its children get the same answer.
bool GUnitObject::TopFades() const {
    return engine_settings->topFadeEnabled && UnitTemplate().FadeTop;
}

// Copies the unit's present state into the twin without feeding it to a scene. Values a derived
// class wants to differ, such as player, must be written after this call.
void GUnitObject::SyncRenderTwin(GModeledTwinRecord& twin) const {
    const GUnitObjectTemplate& t = UnitTemplate();
    GetWorldMatrix(twin.matrix);
    twin.mesh = CurMesh;
    // A null texture is drawn with the engine's default texture by the scene.
    twin.texture = CurTexture;
    twin.normalMap = CurNormalMap;
    twin.overlay = CurOverlay;
    twin.animation = CurAnimation;
    // The drawn time stops at the end even if the position has run past it: position 1.4 with end
    // 1.0 draws 1.0.
    twin.animationTime = AnimationPosition < AnimationEnd ? AnimationPosition : AnimationEnd;
    twin.animationEnd = AnimationEnd;
    if (TopFades()) {
        const QuellmarSetting& settings = *engine_settings;
        // Taken as a line over height, start plus slope times height gives 1 at fadeTopBegin and 0
        // at fadeTopBegin plus fadeTopRate. With begin 2 and rate 4 the start is 1.5 and the slope
        // -0.25, so height 2 gives 1 and height 6 gives 0. The rate is a divisor and must not be
        // zero.
        twin.fadeStart = settings.fadeTopBegin / settings.fadeTopRate + 1.0f;
        twin.fadeSlope = -1.0f / settings.fadeTopRate;
    } else {
        // A zero slope keeps the unit's own transparency constant over its whole height.
        twin.fadeStart = Transparency;
        twin.fadeSlope = 0.0f;
    }
    twin.player = 0;
    twin.scale = Scale;
    GWaterRecord water;
    // World coordinates become whole numbers before the division, so cells are 32 units wide: x =
    // 100 falls in cell 3.
    Map->GetWater(stx::saturate_cast<int32_t>(x) / 32, stx::saturate_cast<int32_t>(y) / 32, water);
    twin.waterHeight = static_cast<float>(water.surface);
    twin.waterValue = static_cast<float>(water.valueB);
    twin.waterColour = water.colour;
    // All bits set stands for a unit that is in no cell and so has no fog section.
    twin.fogSection = CurrentCell ? CurrentCell->fogSectionIndex : 0xffffffffu;
    // Only these four bits are rebuilt here. The shadow, reflection and selection bits belong to
    // other methods and must survive.
    twin.flags &= ~(CircleFootprint | RectangleFootprint | HasWalkMesh | OnWalkMesh);
    if (t.CollisionShape == GCollisionShape::Circle) twin.flags |= CircleFootprint;
    if (t.CollisionShape == GCollisionShape::Rectangle) twin.flags |= RectangleFootprint;
    if (Flags & GMapObjectFlags::WalkMeshPlaced) twin.flags |= HasWalkMesh;
    if (MapLevel == 1) twin.flags |= OnWalkMesh;
    twin.creature = Is(GObjectKind::Creature);
    twin.sectionPoint = {x, y};
}

// Clears its two bits first, so a reused twin does not keep last time's answer. The bits are
// negative: they are set when the shadow or reflection is to be left out.
void GUnitObject::SetShadowAndReflection(GModeledTwinRecord& twin) const {
    twin.flags &= ~(NoShadow | NoReflection);
    if (!(Transparency > 0.0f && UnitTemplate().CastsShadow)) twin.flags |= NoShadow;
    if (!Template->HasReflection) twin.flags |= NoReflection;
}

// Comes last, once the twin is filled, because both the scene and the children take their data
// from it. The children are updated even when the map has no render scenes.
void GUnitObject::FeedRenderTwin(uint32_t slot, GModeledTwinRecord& twin) {
    // Children follow a moving parent's twin between steps.
    twin.moving = twin.motion != GModeledTwinRecord::Motion::Still;
    if (Map->RenderScenes) Map->RenderScenes->FeedModeled(slot & 1, twin);
    ChildList.UpdateAll(slot & 1, *Map, TopFades(), twin);
}

// The twin is marked and kept, not destroyed, so RefreshTwinRecord can use it again. It is fed
// once more to pass the detached mark to the scene. A slot without a twin feeds nothing, but its
// children are still released.
void GUnitObject::HideRenderTwin(uint32_t sceneIndex) {
    const uint32_t slot = sceneIndex & 1;
    if (GModeledTwinRecord* twin = renderTwins_[slot].get()) {
        twin->detached = true;
        twin->motion = GModeledTwinRecord::Motion::Still;
        if (Map->RenderScenes) Map->RenderScenes->FeedModeled(slot, *twin);
    }
    ChildList.ReleaseRenderAll(slot, AnimationPosition);
}

// Overwrites only the translation column in both slots, leaving rotation and scale alone. Motion
// is set to Still so the twin stays at the given place, and nothing is fed to a scene here.
void GUnitObject::SetRenderPosition(float px, float py, float pz) {
    for (auto& twin : renderTwins_) {
        if (!twin) continue;
        twin->matrix[0][3] = px;
        twin->matrix[1][3] = py;
        twin->matrix[2][3] = pz;
        twin->motion = GModeledTwinRecord::Motion::Still;
    }
}

void GUnitBI::SetBITwinFlags(GModeledTwinRecord& twin) const {
    SetShadowAndReflection(twin);
    twin.flags &= ~(Selectable | Targetable);
    // A unit with no hit points left or fully transparent gets neither bit, whatever its own flags
    // say.
    const bool live = HitPoints > 0 && Transparency > 0.0f;
    if (live && (Flags & GUnitBIFlags::Selectable)) twin.flags |= Selectable;
    if (live && (Flags & GUnitBIFlags::Targetable)) twin.flags |= Targetable;
}

// Order matters: SyncRenderTwin sets player to 0, so Owner is written after it, and the feed
// follows once mask and flags are in place. A hidden unit takes the early return and never creates
// a twin.
void GUnitBI::SyncBIRenderTwin(uint32_t sceneIndex, bool shown) {
    if (!shown) {
        HideRenderTwin(sceneIndex);
        return;
    }
    // Whether a player mask exists is part of the twin's identity, so gaining or losing one makes
    // a new record, while changing from one mask to another only updates maskTexture.
    GModeledTwinRecord& twin = RefreshTwinRecord(sceneIndex, CurPlayerMask != nullptr);
    SyncRenderTwin(twin);
    twin.maskTexture = CurPlayerMask;
    twin.player = Owner;
    SetBITwinFlags(twin);
    FeedRenderTwin(sceneIndex, twin);
}

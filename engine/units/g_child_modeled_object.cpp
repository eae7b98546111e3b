// Child meshes: their defaults from the unit template, the twin placed in the parent's frame each
// step, and the save lines read back by the parent's NewChildObjectSaved.
#include "units/g_child_modeled_object.h"
#include "objects/g_twin_flags.h"

#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "map/g_water_record.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_unit_object_template.h"
#include "units/modeled_twin_support.h"
#include "units/unit_script_classes.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

using Rows = float[3][4];

// Keeps a child mesh's render twins in step with its parent. Update advances the animation clock,
// then RefreshTwin rebuilds or refills the twin of the current scene slot from the parent's twin,
// and FeedTwin hands it to the render scenes. There are two slots, chosen by the low bit of the
// scene index, each with its own twin. ReleaseRender keeps the clock running but feeds the twin as
// detached. This helper applies just the 3x3 part of a matrix, so it turns and scales a vector
// without moving it.
GVector3 Rotated(const Rows& m, const GVector3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

GVector3 Normalised(GVector3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is returned unchanged instead of being divided by zero.
    if (length > 0.0f)
        for (float& c : v)
            c /= length;
    return v;
}

GVector3 Cross(const GVector3& a, const GVector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

using namespace GTwinFlags;

} // namespace

GChildModeledObject::GChildModeledObject(GModeledObject& parent, const GChildObjectArgs& args)
    : GChildMapObjectBase(parent, args) {
    // Before the current resources: it may settle the default indexes.
    Template->As<GUnitObjectTemplate>()->AddInstanceResources(templateUses_);
    const GUnitObjectTemplate& t = UnitTemplate();
    CurMesh = GUnitObjectTemplate::Entry(t.Meshes, t.DefaultMesh);
    CurTexture = GUnitObjectTemplate::Entry(t.Textures, t.DefaultTexture);
    CurNormalMap = GUnitObjectTemplate::Entry(t.Textures, t.DefaultNormalMap);
    CurPlayerMask = GUnitObjectTemplate::Entry(t.Textures, t.DefaultPlayerMask);
    CurAnimation = GUnitObjectTemplate::Entry(t.Animations, t.DefaultAnimation);
    Scale = t.DefaultScale;
    SyncAnimationToParent = args.syncAnimationToParent;
}

GChildModeledObject::~GChildModeledObject() {
    // Hands back the uses that the constructor recorded in templateUses_, so the two calls must
    // stay paired on the same member.
    Template->As<GUnitObjectTemplate>()->RemoveInstanceResources(templateUses_);
    for (auto& twin : twins_)
        RetireTwin(twin);
    if (GMapRenderScenes* scenes = RenderScenes()) scenes->RetireObjectTwins(ID);
    // Script handles to the scale are registered under the array's address, which stops being
    // valid with this object.
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(Scale.data());
}

const GUnitObjectTemplate& GChildModeledObject::UnitTemplate() const {
    return *Template->As<GUnitObjectTemplate>();
}

void GChildModeledObject::PushToScript(LuaState& state) {
    LuaPushEngineValue(state, UnitScriptClasses.childModeledObject, this);
}

void GChildModeledObject::AdvanceOwnClock() {
    if (!CurAnimation) {
        AnimationPosition = 0.0f;
        return;
    }
    AnimationPosition += 0.25f;
    const float length = CurAnimation->length;
    // Wraps around at the end: with length 10, 9.9 steps to 10.15 and becomes 0.15. A zero length
    // is left out because fmod by zero gives NaN.
    if (length > 0.0f && std::isfinite(length)) AnimationPosition = std::fmod(AnimationPosition, length);
}

void GChildModeledObject::ReleaseRender(uint32_t sceneIndex, float parentAnimationPosition) {
    // The clock moves even while nothing is drawn, so the animation resumes at the right place
    // when the twin returns.
    if (SyncAnimationToParent)
        AnimationPosition = parentAnimationPosition;
    else
        AdvanceOwnClock();
    if (auto& twin = twins_[sceneIndex & 1]) {
        twin->detached = true;
        twin->moving = false;
        FeedTwin(sceneIndex, *twin);
    }
}

void GChildModeledObject::FeedTwin(uint32_t sceneIndex, const GModeledTwinRecord& twin) {
    if (GMapRenderScenes* scenes = RenderScenes()) scenes->FeedModeled(sceneIndex & 1, twin);
}

void GChildModeledObject::Update(uint32_t sceneIndex, GAIMap& map, bool fade,
                                 const GModeledTwinRecord& parentTwin) {
    // A synced child falls back to its own clock when the parent's twin is not animated, since
    // there is then no parent time to follow.
    if (SyncAnimationToParent && parentTwin.animated)
        AnimationPosition = parentTwin.animationTime;
    else
        AdvanceOwnClock();
    const uint32_t slot = sceneIndex & 1;
    if (!CurMesh) {
        // Without a mesh the twin is kept but fed as detached, so the scene learns of the change
        // and the record can be used again.
        if (twins_[slot]) {
            twins_[slot]->detached = true;
            FeedTwin(slot, *twins_[slot]);
        }
        return;
    }
    RefreshTwin(slot, map, fade, parentTwin);
    // RefreshTwin always leaves a twin in the slot, which makes this dereference valid.
    FeedTwin(slot, *twins_[slot]);
}

void GChildModeledObject::RefreshTwin(uint32_t slot, GAIMap& map, bool fade,
                                      const GModeledTwinRecord& parentTwin) {
    std::unique_ptr<GModeledTwinRecord>& twin = twins_[slot];
    const bool masked = CurPlayerMask != nullptr;
    // The animated and masked kinds are fixed when a record is created, so a change in either
    // needs a new one. Otherwise the record is reused, and the fields set in this block, such as
    // the draw distance, keep their values from creation.
    if (!twin || twin->animated != CurMesh->animated || twin->masked != masked) {
        RetireTwin(twin);
        twin = std::make_unique<GModeledTwinRecord>();
        twin->objectId = parentTwin.objectId;
        twin->objectTemplate = parentTwin.objectTemplate;
        // The parent's template is used only when the option is set and the parent twin has one;
        // the child's own template covers the other cases.
        const GMapObjectBaseTemplate* distanceFrom =
            UseParentDrawDistance && parentTwin.objectTemplate ? parentTwin.objectTemplate : Template;
        twin->maxDrawDistance = distanceFrom->MaxDrawDistance;
        twin->animated = CurMesh->animated;
        twin->masked = masked;
    }
    twin->detached = false;
    for (int axis = 0; axis < 3; ++axis)
        twin->scale[axis] = Scale[axis] * parentTwin.scale[axis];

    // Placement in the parent's frame; a moving parent's twin is followed between steps.
    const Rows& p = parentTwin.matrix;
    // The parent's matrix also scales the offset: for an unturned parent at x 100 with scale 2, a
    // child at x 5 lands at 110.
    GVector3 position = Rotated(p, Position);
    for (int row = 0; row < 3; ++row)
        position[row] += p[row][3];
    // Normalising strips the scale that the parent's matrix brought in. It is already part of
    // twin->scale, so without this step it would be applied twice.
    const GVector3 forward = Normalised(Rotated(p, Forward));
    const GVector3 up = Normalised(Rotated(p, Upward));
    // The operand order sets the handedness: up (0,0,1) and forward (1,0,0) give side (0,1,0).
    // Swapping them would mirror the mesh.
    const GVector3 side = Normalised(Cross(up, forward));
    for (int row = 0; row < 3; ++row) {
        // The axes are stored as columns, each multiplied by its own scale, with the position in
        // the fourth column.
        twin->matrix[row][0] = forward[row] * twin->scale[0];
        twin->matrix[row][1] = side[row] * twin->scale[1];
        twin->matrix[row][2] = up[row] * twin->scale[2];
        twin->matrix[row][3] = position[row];
    }
    twin->moving = parentTwin.moving;
    twin->childPosition = Position;
    twin->childForward = Forward;
    twin->childUp = Upward;
    twin->childId = ID;

    twin->mesh = CurMesh;
    // Null stands for the engine's default texture.
    SetTwinTexture(twin->texture, CurTexture);
    SetTwinTexture(twin->normalMap, CurNormalMap);
    twin->maskTexture = CurPlayerMask;
    twin->animation = CurAnimation;
    // Holds the pose at AnimationEnd: position 3 with an end of 2 gives 2, while AnimationPosition
    // itself keeps running.
    twin->animationTime = std::min(AnimationPosition, AnimationEnd);

    const GUnitObjectTemplate& t = UnitTemplate();
    if (fade && t.FadeTop) {
        const QuellmarSetting& settings = *engine_settings;
        // Describes a line: begin 10 and rate 5 give start 3 and slope -0.2, which is 1 at 10 and
        // falls to 0 at 15. The child's own Transparency is not used in this branch.
        twin->fadeStart = settings.fadeTopBegin / settings.fadeTopRate + 1.0f;
        twin->fadeSlope = -1.0f / settings.fadeTopRate;
    } else {
        // Transparency multiplies down from the parent, so 0.5 under 0.5 gives 0.25. The zero
        // slope keeps it constant.
        twin->fadeStart = Transparency * parentTwin.fadeStart;
        twin->fadeSlope = 0.0f;
    }

    // Cells are 32 units wide, so x 70 is column 2, and positions off the map use the nearest edge
    // cell. The inner max keeps the upper bound from dropping below 0, which std::clamp does not
    // allow.
    const int32_t column = std::clamp(static_cast<int32_t>(position[0] / 32.0f), 0,
                                      std::max(0, static_cast<int32_t>(map.Width()) - 1));
    const int32_t row = std::clamp(static_cast<int32_t>(position[1] / 32.0f), 0,
                                   std::max(0, static_cast<int32_t>(map.Height()) - 1));
    // CellAt is given the map position itself, unlike GetWater, which is given the clamped cell
    // indexes.
    twin->fogSection = map.CellAt(position[0], position[1]).fogSectionIndex;
    GWaterRecord water;
    map.GetWater(column, row, water);
    twin->waterHeight = static_cast<float>(water.surface);
    twin->waterValue = static_cast<float>(water.valueB);
    twin->waterColour = water.colour;

    twin->player = parentTwin.player;
    // The record is reused between steps, so these bits are cleared first; otherwise a flag set
    // earlier would stick.
    twin->flags &= ~(Selectable | NoShadow | NoReflection);
    twin->flags |= ModeledAttachment | Attachment;
    // Selection needs the parent's flag, the child's template and a fade start above 0, so a fully
    // transparent child cannot be picked. The same fade test also removes its shadow.
    if ((parentTwin.flags & Selectable) && twin->fadeStart > 0.0f && t.Selectable) twin->flags |= Selectable;
    if (!(twin->fadeStart > 0.0f && t.CastsShadow)) twin->flags |= NoShadow;
    if (!t.HasReflection) twin->flags |= NoReflection;
    twin->sectionPoint = {position[0], position[1]};
}

void GChildModeledObject::SaveScript(std::ostream& out, bool gameSave) {
    const GUnitObjectTemplate& t = UnitTemplate();
    // The creation line comes first because the lines after it address the child as C.
    WriteCreationLine(out, SyncAnimationToParent);
    if (gameSave) {
        WriteCurrentResourceLine(out, "C.cmsh=", t.Meshes, CurMesh, t.DefaultMesh);
        WriteCurrentResourceLine(out, "C.ctxt=", t.Textures, CurTexture, t.DefaultTexture);
        WriteCurrentResourceLine(out, "C.cnrm=", t.Textures, CurNormalMap, t.DefaultNormalMap);
        WriteCurrentResourceLine(out, "C.cpmk=", t.Textures, CurPlayerMask, t.DefaultPlayerMask);
        WriteCurrentResourceLine(out, "C.cani=", t.Animations, CurAnimation, t.DefaultAnimation);
        // AnimationEnd is saved as a whole frame count: 2.0 at a frame time of 0.5 gives 4. An end
        // beyond the animation's length is not written, and the frame time test avoids dividing by
        // zero.
        if (CurAnimation && CurAnimation->length >= AnimationEnd && CurAnimation->frameTime > 0.0f)
            out << "C.AnimationEnd=" << static_cast<int32_t>(AnimationEnd / CurAnimation->frameTime) << "\n";
    }
    out << "C:SetScale(" << Scale[0] << "," << Scale[1] << "," << Scale[2] << ")\n";
    // Full opacity is left out of the save, whereas the scale is always written.
    if (Transparency != 1.0f) out << "C.Transparency=" << Transparency << "\n";
}

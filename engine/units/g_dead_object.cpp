// GDeadObject: construction from the unit template, the dying, pose and decay state machine, the
// per-step twin and the save lines.
#include "units/g_dead_object.h"
#include "objects/g_twin_flags.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "map/g_water_record.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_object_template.h"
#include "units/g_unit_world.h"
#include "units/modeled_twin_support.h"

#include <ostream>

namespace {

// Runs a corpse from its death animation to its removal. Each step, Update repeats Pass until the
// state machine rests, then refreshes the scene slot's twin record from the corpse's fields and
// hands it to the map's scenes and the child objects. Template handlers run inside the passes, and
// the wait count left after OnEndDying decides between holding the pose and fading at once.
// Transparency runs down while decaying, and reaching 0 makes Update ask for removal.
constexpr uint32_t PoseEvent = 5;
// Full opacity lasts 240 steps; with the quarter second per step that the animation clock uses,
// that is 60 seconds.
constexpr float DecayPerStep = 1.0f / 240.0f;

} // namespace

GDeadObject::GDeadObject(GAIMap& map, GUnitObjectTemplate& t, uint32_t id, const GMapLocation& location,
                         float hover, const GVector3& forward, const GVector3& up, int32_t playerColourIndex)
    : GModeledObject(GObjectKind::DeadObject, map, t, id, location, hover, forward, up),
      PlayerColourIndex(playerColourIndex) {
    // Before the current resources: it may settle the default indexes.
    t.AddInstanceResources(templateUses_);
    Transparency = InitialTransparency;
    CurMesh = GUnitObjectTemplate::Entry(t.Meshes, t.DefaultMesh);
    CurAnimation = GUnitObjectTemplate::Entry(t.Animations, t.DefaultAnimation);
    CurTexture = GUnitObjectTemplate::Entry(t.Textures, t.DefaultTexture);
    CurNormalMap = GUnitObjectTemplate::Entry(t.Textures, t.DefaultNormalMap);
    CurOverlay = GUnitObjectTemplate::Entry(t.Textures, t.DefaultOverlay);
    CurPlayerMask = GUnitObjectTemplate::Entry(t.Textures, t.DefaultPlayerMask);
}

GDeadObject::~GDeadObject() {
    // The cast holds because the constructor accepts only a GUnitObjectTemplate; templateUses_ is
    // the same record AddInstanceResources filled.
    static_cast<GUnitObjectTemplate*>(Template)->RemoveInstanceResources(templateUses_);
    for (auto& twin : twins_)
        RetireTwin(twin);
    if (Map->RenderScenes) Map->RenderScenes->RetireObjectTwins(ID);
    // Scale views handed to scripts stop resolving.
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(Scale.data());
}

const GUnitObjectTemplate& GDeadObject::UnitTemplate() const {
    return static_cast<const GUnitObjectTemplate&>(*Template);
}

void GDeadObject::LinkToCell(GMapCell& cell) {
    cell.Link(cell.deadObjects, *this);
}

void GDeadObject::UnlinkFromCell(GMapCell& cell) {
    cell.Unlink(cell.deadObjects, *this);
}

void GDeadObject::MarkCellChanged(GMapCell& cell) {
    cell.Mark(cell.deadObjects);
}

void GDeadObject::PushToScript(LuaState& state) {
    state.Push(LuaValue{ScriptClassTags.deadObject, ID});
}

// endDying picks the handler, while eventName is only the name passed along with it, so callers
// must keep the two in agreement.
void GDeadObject::CallHandler(const char* eventName, bool endDying) {
    // The handlers belong to BI templates; other unit templates have none.
    if (!Template->Is(GObjectKind::BI) || !LuaEngineMainState) return;
    auto& t = static_cast<GUnitBITemplate&>(*Template);
    CallEventHandler(*LuaEngineMainState, eventName, endDying ? t.OnEndDying : t.OnDecaying);
}

// Mode changes before the handler runs, so the script already finds the corpse in the Decaying
// state.
void GDeadObject::StartDecaying() {
    Mode = Decaying;
    CallHandler("OnDecaying", false);
}

// True means the state changed and the new state should run in this same step; false ends the
// step. A corpse whose animation ends with no pose to hold therefore loses its first 1/240 of
// transparency in that very step.
bool GDeadObject::Pass(bool& remove) {
    const bool animated = CurAnimation && CurAnimation->stepCount != 0;
    switch (Mode) {
    case Dying:
        // Without an animation there is no end to wait for, so the corpse fades at once and
        // OnEndDying is not raised.
        if (!animated) {
            StartDecaying();
            return true;
        }
        AnimationPosition += 0.25f;
        if (AnimationPosition < AnimationEnd) return false;
        // Clamped so that the handler and the twin see the exact end, not an overshoot: with an
        // end of 1.1, the fifth step reaches 1.25 and is set back to 1.1.
        AnimationPosition = AnimationEnd;
        // Cleared first, so only a count set during OnEndDying can start the hold; with
        // quickUnitDeath the handler is skipped and the count stays 0.
        DeathPoseWaitCount = 0;
        if (!engine_settings->quickUnitDeath) CallHandler("OnEndDying", true);
        if (DeathPoseWaitCount > 0)
            Mode = HoldingPose;
        else
            StartDecaying();
        return true;
    case HoldingPose: {
        if (!animated) {
            AnimationPosition = 0.0f;
            StartDecaying();
            return true;
        }
        AdvanceAnimation();
        // Each pose event in the quarter second after the advanced position uses up one wait. From
        // a count of 2, a window with one event leaves 1 and the pose holds; the next such window
        // leaves 0 and decay begins.
        DeathPoseWaitCount -= static_cast<int32_t>(
            CurAnimation->CountEvents(PoseEvent, AnimationPosition, AnimationPosition + 0.25f));
        if (DeathPoseWaitCount > 0) return false;
        StartDecaying();
        // Pins the end to the current position: decaying no longer advances the clock, and
        // RefreshTwin shows the lesser of the two, so the corpse keeps this pose while it fades.
        AnimationEnd = AnimationPosition;
        return true;
    }
    case Decaying:
        Transparency -= DecayPerStep;
        if (Transparency <= 0.0f) remove = true;
        return false;
    default:
        return false;
    }
}

bool GDeadObject::Update(uint32_t sceneIndex, GObjectStepPhase, uint32_t&) {
    bool remove = false;
    int pass = 0;
    // Counts only state changes. Pass's own transitions give at most two (Dying, HoldingPose,
    // Decaying), so the limit is reached only if something else, such as a handler, sets Mode
    // back.
    while (pass < MaxPasses && Pass(remove))
        ++pass;
    // Leaves before the refresh: a corpse about to go feeds no new twin, and the destructor
    // retires the ones it has.
    if (remove) return true;
    if (pass == MaxPasses)
        engine_log << "forced to break proccess death loop " << Mode << " " << Template->Name << std::endl;
    RefreshTwin(sceneIndex & 1, TopFades());
    return false;
}

bool GDeadObject::TopFades() const {
    return engine_settings->topFadeEnabled && UnitTemplate().FadeTop && !UnitWorld().Cinematic();
}

void GDeadObject::RefreshTwin(uint32_t slot, bool topFade) {
    std::unique_ptr<GModeledTwinRecord>& twin = twins_[slot];
    // Without a mesh the record is kept but marked detached and fed once more, so the scenes learn
    // of it; the children are released instead of updated.
    if (!CurMesh) {
        if (twin) {
            twin->detached = true;
            if (Map->RenderScenes) Map->RenderScenes->FeedModeled(slot, *twin);
        }
        ChildList.ReleaseRenderAll(slot, AnimationPosition);
        return;
    }
    const bool masked = CurPlayerMask != nullptr;
    // The animated and masked properties are fixed when a record is made, so a change in either
    // needs a new record rather than an edit.
    if (!twin || twin->animated != CurMesh->animated || twin->masked != masked) {
        RetireTwin(twin);
        twin = NewTwinRecord<GModeledTwinRecord>(ID, Template, Template->MaxDrawDistance);
        twin->animated = CurMesh->animated;
        twin->masked = masked;
    }
    twin->detached = false;
    GetWorldMatrix(twin->matrix);
    twin->mesh = CurMesh;
    // Null stands for the engine's default texture.
    SetTwinTexture(twin->texture, CurTexture);
    SetTwinTexture(twin->normalMap, CurNormalMap);
    SetTwinTexture(twin->overlay, CurOverlay);
    twin->animation = CurAnimation;
    twin->animationTime = AnimationPosition < AnimationEnd ? AnimationPosition : AnimationEnd;
    if (topFade) {
        const QuellmarSetting& settings = *engine_settings;
        // These describe a line that is 1 at fadeTopBegin and 0 at fadeTopBegin + fadeTopRate.
        // With 10 and 5, start is 3 and slope -0.2: 3 - 0.2 * 10 = 1, and 3 - 0.2 * 15 = 0.
        twin->fadeStart = settings.fadeTopBegin / settings.fadeTopRate + 1.0f;
        twin->fadeSlope = -1.0f / settings.fadeTopRate;
    } else {
        twin->fadeStart = Transparency;
        twin->fadeSlope = 0.0f;
    }
    // All bits set marks a corpse that is in no cell and so has no fog section.
    twin->fogSection = CurrentCell ? CurrentCell->fogSectionIndex : 0xffffffffu;
    twin->scale = Scale;
    GWaterRecord water;
    // Water is looked up by square of 32 units: x = 100 falls in column 3.
    Map->GetWater(static_cast<int32_t>(x / 32.0f), static_cast<int32_t>(y / 32.0f), water);
    twin->waterHeight = static_cast<float>(water.surface);
    twin->waterValue = static_cast<float>(water.valueB);
    twin->waterColour = water.colour;
    // The record is reused from step to step, so flags from the last refresh are cleared before
    // those that apply now are set; bits outside this list are kept.
    twin->flags &=
        ~(GTwinFlags::RectangleFootprint | GTwinFlags::CircleFootprint | GTwinFlags::HasWalkMesh |
          GTwinFlags::Creature | GTwinFlags::Selectable | GTwinFlags::NoShadow | GTwinFlags::NoReflection);
    twin->flags |= GTwinFlags::Dead;
    if (!(Transparency > 0.0f && UnitTemplate().CastsShadow)) twin->flags |= GTwinFlags::NoShadow;
    if (!Template->HasReflection) twin->flags |= GTwinFlags::NoReflection;
    twin->maskTexture = CurPlayerMask;
    twin->player = PlayerColourIndex;
    twin->sectionPoint = {x, y};
    if (Map->RenderScenes) Map->RenderScenes->FeedModeled(slot, *twin);
    // Comes last because the children take the finished parent twin as their input.
    ChildList.UpdateAll(slot, *Map, topFade, *twin);
}

// Overwrites only the translation column of the existing twins, in both slots. The corpse's own
// position is untouched, so the next RefreshTwin of a slot replaces it with the world matrix.
void GDeadObject::SetRenderPosition(float px, float py, float pz) {
    for (auto& twin : twins_) {
        if (!twin) continue;
        twin->matrix[0][3] = px;
        twin->matrix[1][3] = py;
        twin->matrix[2][3] = pz;
    }
}

void GDeadObject::SaveKindScript(std::ostream& out, bool gameSave) {
    SaveScript(out, gameSave);
    const GUnitObjectTemplate& t = UnitTemplate();
    if (gameSave) {
        WriteCurrentResourceLine<GMesh>(out, "O.cmsh=", t.Meshes, CurMesh, t.DefaultMesh);
        WriteCurrentResourceLine<GTexture>(out, "O.ctxt=", t.Textures, CurTexture, t.DefaultTexture);
        WriteCurrentResourceLine<GTexture>(out, "O.cnrm=", t.Textures, CurNormalMap, t.DefaultNormalMap);
        WriteCurrentResourceLine<GAnimation>(out, "O.cani=", t.Animations, CurAnimation, t.DefaultAnimation);
        WriteCurrentResourceLine<GTexture>(out, "O.cpmk=", t.Textures, CurPlayerMask, t.DefaultPlayerMask);
        // Saved as a whole frame number, and only when the end lies within the animation: an end
        // of 2.0 at 0.25 per frame is written as 8. The frameTime test keeps the division from a
        // zero divisor.
        if (CurAnimation && CurAnimation->length >= AnimationEnd && CurAnimation->frameTime > 0.0f)
            out << "O.AnimationEnd=" << static_cast<int32_t>(AnimationEnd / CurAnimation->frameTime) << "\n";
    }
    if (InitialTransparency != 1.0f) out << "O.InitialTransparency=" << InitialTransparency << "\r\n";
    if (Scale != t.DefaultScale)
        out << "O:SetScale(" << Scale[0] << "," << Scale[1] << "," << Scale[2] << ")\r\n";
    out << "O.DeathPoseWaitCount=" << DeathPoseWaitCount << "\r\n";
}

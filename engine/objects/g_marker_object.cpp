// GMarkerObject: construction with its resource uses, cell lists, the per-step twin and marker entry,
// collision bookkeeping in the path map, and its dump and save lines.
#include "objects/g_marker_object.h"

#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "map/g_water_record.h"
#include "objects/g_object_id_index.h"
#include "objects/g_twin_flags.h"
#include "objects/resource_uses.h"
#include "path/gpathmap.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "script/state.h"

#include <cmath>
#include <ostream>

GMarkerObjectTemplate::GMarkerObjectTemplate(const std::string& name)
    : GMapObjectBaseTemplate(GObjectKind::Marker, name) {}

GMarkerObjectTemplate::~GMarkerObjectTemplate() {
    // Script values may still hold the address of DefaultScale, so they are revoked before that
    // memory goes away.
    LuaRevokeEngineValue(&DefaultScale);
}

void GMarkerObjectTemplate::PushToScript(LuaState& state) {
    LuaPushEngineValue(state, ScriptClassTags.markerObjectTemplate, this);
}

GMapObjectBase* GMarkerObjectTemplate::CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location,
                                                    float hover, const GVector3& forward, const GVector3& up,
                                                    int32_t player) {
    return new GMarkerObject(map, *this, id, location, hover, forward, up, player);
}

// Called once by each marker's constructor and matched by RemoveMarkerInstance in its destructor.
// The calls must stay paired, or the instance count and the resource uses drift apart.
void GMarkerObjectTemplate::AddMarkerInstance() {
    ++InstanceCount;
    RasterState& state = *raster;
    TakeResourceUse(state.meshManager, Mesh);
    TakeResourceUse(state.textureManager, Texture);
    TakeResourceUse(state.animationManager, Animation);
}

void GMarkerObjectTemplate::RemoveMarkerInstance() {
    --InstanceCount;
    RasterState& state = *raster;
    GiveResourceUse(state.meshManager, Mesh);
    GiveResourceUse(state.textureManager, Texture);
    GiveResourceUse(state.animationManager, Animation);
}

GMarkerObject::GMarkerObject(GAIMap& map, GMarkerObjectTemplate& objectTemplate, uint32_t id,
                             const GMapLocation& location, float hover, const GVector3& forward,
                             const GVector3& up, int32_t player)
    : GModeledObject(GObjectKind::Marker, map, objectTemplate, id, location, hover, forward, up),
      View(objectTemplate.View), Player(player) {
    Scale = objectTemplate.DefaultScale;
    if (objectTemplate.HasCollision) Flags |= GMapObjectFlags::HasCollision;
    Flags |= GMapObjectFlags::PathLock;
    // This must come before the three copies below: taking the uses can drop a resource that fails
    // to load from the template, and the marker must then copy the null pointer.
    objectTemplate.AddMarkerInstance();
    CurMesh = objectTemplate.Mesh;
    CurTexture = objectTemplate.Texture;
    CurAnimation = objectTemplate.Animation;
}

// Reads the template to give back the uses, so the template must outlive its markers. The twins
// are retired by ID, because the render scenes are fed separately from the records this object
// owns.
GMarkerObject::~GMarkerObject() {
    MarkerTemplate().RemoveMarkerInstance();
    if (Map->RenderScenes) Map->RenderScenes->RetireObjectTwins(ID);
}

void GMarkerObject::LinkToCell(GMapCell& cell) {
    cell.Link(cell.markers, *this);
}

void GMarkerObject::UnlinkFromCell(GMapCell& cell) {
    cell.Unlink(cell.markers, *this);
}

void GMarkerObject::MarkCellChanged(GMapCell& cell) {
    cell.Mark(cell.markers);
}

void GMarkerObject::PushToScript(LuaState& state) {
    // The value carries the object's ID and no pointer, unlike the template's, which is pushed by
    // address.
    state.Push(LuaValue{ScriptClassTags.markerObject, ID});
}

// Advances the animation, then brings one of the two twins up to date and feeds it to the render
// scenes. It returns false on every path and leaves the sync hash untouched.
bool GMarkerObject::Update(uint32_t sceneIndex, GObjectStepPhase, uint32_t&) {
    // The low bit picks the slot, so consecutive scenes alternate between the two twins: scene 6
    // uses slot 0 and scene 7 slot 1.
    const uint32_t slot = sceneIndex & 1;
    // Runs before the early return, so a hidden marker's animation keeps its time.
    AdvanceAnimation();
    const bool drawHidden = engine_settings->drawHiddenUnits;
    std::unique_ptr<GModeledTwinRecord>& twin = twins_[slot];
    // Without a view and unseen, the marker leaves only an entry that the interface's searches read.
    // A marker without a mesh has no twin kind to choose; it is treated the same way.
    if ((!(View > 0.0f) && !drawHidden) || !CurMesh) {
        Map->MarkerEntries[slot].push_back({ID, Template, x, y});
        if (twin) {
            // An existing twin is fed once more as detached, so the scene learns that the marker
            // is no longer drawn. The record is kept and can be used again later.
            twin->detached = true;
            FeedTwin(slot, *twin);
        }
        return false;
    }
    const bool animated = CurMesh->animated;
    // The animated state is set when the record is made, so a mesh change that flips it needs a
    // new record.
    if (!twin || (twin->flags & GModeledTwinRecord::Renew) || twin->animated != animated) {
        twin = NewTwinRecord<GModeledTwinRecord>(ID, Template, Template->MaxDrawDistance);
        twin->animated = animated;
    }
    // Cleared before the refresh, which sets it again when the marker is not to be drawn.
    twin->detached = false;
    RefreshTwin(*twin, drawHidden);
    FeedTwin(slot, *twin);
    return false;
}

void GMarkerObject::FeedTwin(uint32_t slot, const GModeledTwinRecord& twin) {
    if (Map->RenderScenes) Map->RenderScenes->FeedModeled(slot, twin);
}

// With drawn false the mesh, texture and animation fields keep their earlier values and the twin
// is detached. The rest is still filled in, so a marker with a view passes on its position, player
// and view radius.
void GMarkerObject::RefreshTwin(GModeledTwinRecord& twin, bool drawn) {
    if (drawn) {
        twin.mesh = CurMesh;
        twin.animation = CurAnimation;
        twin.animationTime = AnimationPosition;
        // Null stands for the engine's default texture.
        twin.texture = CurTexture;
    } else {
        twin.detached = true;
    }
    GetWorldMatrix(twin.matrix);
    twin.fadeStart = 1.0f;
    twin.fadeSlope = 0.0f;
    twin.scale = Scale;
    GWaterRecord water;
    // Water is looked up by squares of 32 units: x = 100 gives column 3.
    Map->GetWater(static_cast<int32_t>(x / 32.0f), static_cast<int32_t>(y / 32.0f), water);
    twin.waterHeight = static_cast<float>(water.surface);
    twin.waterValue = static_cast<float>(water.valueB);
    twin.waterColour = water.colour;
    twin.flags &= ~(GTwinFlags::RectangleFootprint | GTwinFlags::CircleFootprint | GTwinFlags::NoShadow |
                    GTwinFlags::NoReflection);
    twin.player = Player;
    twin.view = View;
}

// Overwrites just the translation column of both twins and leaves the object's own position alone.
// The next refresh of a slot computes its matrix afresh and replaces this.
void GMarkerObject::SetRenderPosition(float px, float py, float pz) {
    for (auto& twin : twins_) {
        if (!twin) continue;
        twin->matrix[0][3] = px;
        twin->matrix[1][3] = py;
        twin->matrix[2][3] = pz;
    }
}

// The half side is the collision radius times the larger ground scale. Radius 10 at scale 2 by 1
// gives 20, so a marker at (100, 50) queues (80, 30) to (120, 70). Without a path map nothing is
// queued.
void GMarkerObject::QueueCollisionSquare() {
    const GMarkerObjectTemplate& t = MarkerTemplate();
    const float r = t.CollisionRadius * (Scale[0] >= Scale[1] ? Scale[0] : Scale[1]);
    if (const std::shared_ptr<gpathmap>& pathMap = Map->PathMap())
        pathMap->update_area(GPathMapChange(x - r, y - r, x + r, y + r));
}

void GMarkerObject::AddCollision() {
    if (MarkerTemplate().HasCollision) QueueCollisionSquare();
}

void GMarkerObject::RemoveCollision() {
    const GObjectIDIndex* index = Index();
    // The cursor object leaves before the flag test, so it keeps its flag and queues nothing.
    if (index && index->IsCursorObject(*this)) return;
    if (!(Flags & GMapObjectFlags::HasCollision)) return;
    // Cleared before the square is queued, so the marker no longer claims collision when the area
    // is rebuilt. A second call then stops at the test above.
    Flags &= ~GMapObjectFlags::HasCollision;
    QueueCollisionSquare();
}

void GMarkerObject::OnCreated(LuaState&, bool) {
    AddCollision();
}

void GMarkerObject::OnRemoved() {
    GModeledObject::OnRemoved();
    RemoveCollision();
}

void GMarkerObject::DebugDump(std::ostream& out) {
    GModeledObject::DebugDump(out);
    out << "\tView=" << View << "\r\n";
    out << "\tPlayer=" << Player << "\r\n";
}

void GMarkerObject::SaveKindScript(std::ostream& out, bool gameSave) {
    // The gameSave argument decides whether the associate link and the custom properties are
    // written too.
    SaveScript(out, gameSave);
    // A NaN view never equals the template's and is written.
    if (View != MarkerTemplate().View) out << "O.View=" << View << "\r\n";
}

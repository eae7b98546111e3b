// The unit object: construction, cell lists, the per-step update, orientation, circle test, creation
// and removal.
#include "units/g_unit_object.h"

#include "base/engine_settings.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "map/g_map_search_types.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_unit_object_template.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

GUnitObject::GUnitObject(GObjectKind kind, GAIMap& map, GUnitObjectTemplate& objectTemplate, uint32_t id,
                         const GMapLocation& location, float hover, const GVector3& forward,
                         const GVector3& up)
    : GModeledObject(kind, map, objectTemplate, id, location, hover, forward, up) {
    RecomputeForward2d();
    // Live units of the template; the template's first-instance work keys on this.
    ++objectTemplate.InstanceCount;
    // Before the current resources: it may settle the default indexes.
    objectTemplate.AddInstanceResources(templateUses_);
    Scale = objectTemplate.DefaultScale;
    if (objectTemplate.Selectable) Flags |= 0x400;
    if (objectTemplate.Targetable) Flags |= 0x800;
    Flags |= GMapObjectFlags::PathLock;
    if (objectTemplate.HasCollision) Flags |= GMapObjectFlags::HasCollision;
    CurMesh = GUnitObjectTemplate::Entry(objectTemplate.Meshes, objectTemplate.DefaultMesh);
    CurTexture = GUnitObjectTemplate::Entry(objectTemplate.Textures, objectTemplate.DefaultTexture);
    CurNormalMap = GUnitObjectTemplate::Entry(objectTemplate.Textures, objectTemplate.DefaultNormalMap);
    CurAnimation = GUnitObjectTemplate::Entry(objectTemplate.Animations, objectTemplate.DefaultAnimation);
    CurOverlay = GUnitObjectTemplate::Entry(objectTemplate.Textures, objectTemplate.DefaultOverlay);
}

// The base template's use (sound effects, search alias) is given back by GMapObjectBase.
GUnitObject::~GUnitObject() {
    --Template->InstanceCount;
    UnitTemplate().RemoveInstanceResources(templateUses_);
    if (Map->RenderScenes) Map->RenderScenes->RetireObjectTwins(ID);
    // Point values of the unit's scale stop resolving.
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(Scale.data());
}

GUnitObjectTemplate& GUnitObject::UnitTemplate() const {
    return *static_cast<GUnitObjectTemplate*>(Template);
}

void GUnitObject::LinkToCell(GMapCell& cell) {
    cell.Link(cell.unitObjects, *this);
}

void GUnitObject::UnlinkFromCell(GMapCell& cell) {
    cell.Unlink(cell.unitObjects, *this);
}

void GUnitObject::MarkCellChanged(GMapCell& cell) {
    cell.Mark(cell.unitObjects);
}

bool GUnitObject::Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t&) {
    if (phase.every4 && engine_settings->unitAIEnabled && LuaEngineMainState)
        CallEventHandler(*LuaEngineMainState, "HeartBeat", UnitTemplate().OnHeartBeat);
    AdvanceUnitAnimation();
    if (!CurMesh) {
        HideRenderTwin(sceneIndex);
        return false;
    }
    GModeledTwinRecord& twin = RefreshTwinRecord(sceneIndex, false);
    SyncRenderTwin(twin);
    twin.motion = GModeledTwinRecord::Motion::Still;
    SetShadowAndReflection(twin);
    FeedRenderTwin(sceneIndex, twin);
    return false;
}

void GUnitObject::RecomputeForward2d() {
    const float length = std::sqrt(Forward[0] * Forward[0] + Forward[1] * Forward[1]);
    // A vertical (or broken) forward has no 2-D direction: the previous one stays.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    const float inverse = 1.0f / length;
    const std::array<float, 2> next{Forward[0] * inverse, Forward[1] * inverse};
    if (std::isfinite(next[0]) && std::isfinite(next[1])) Forward2d = next;
}

void GUnitObject::Rotate(const GVector3& axis, float angle) {
    GMapObjectBase::Rotate(axis, angle);
    RecomputeForward2d();
}

void GUnitObject::SetOrientation(float spin, float lean, float leanDirection) {
    Forward2d = {1.0f, 0.0f};
    GMapObjectBase::SetOrientation(spin, lean, leanDirection);
    RecomputeForward2d();
}

void GUnitObject::PushToScript(LuaState& state) {
    state.Push(LuaValue{ScriptClassTags.smObject, ID});
}

namespace {

// The rectangle's own test, for a circle (its centre dx, dy from the unit) that reaches the footprint's
// bounding circle.
bool InsideRectangle(const GUnitObject& unit, const GUnitObjectTemplate& t, float dx, float dy, float r) {
    const float fx = unit.Forward2d[0], fy = unit.Forward2d[1];
    const float u = fx * dx + fy * dy - t.CollisionOffset[0];
    const float v = fx * dy - fy * dx - t.CollisionOffset[1];
    const float w = t.CollisionWidth * unit.Scale[0];
    const float l = t.CollisionLength * unit.Scale[1];
    if (-w < u && u < w && -l < v + r && v - r < l) return true;
    if (-l < v && v < l && -w < u + r && u - r < w) return true;
    for (const float cu : {-w, w})
        for (const float cv : {-l, l}) {
            const float du = u - cu, dv = v - cv;
            if (r * r > du * du + dv * dv) return true;
        }
    return false;
}

// The circle test, kept small so that the loop of KeepInsideCircle takes it in; `footprint` is set to
// the radius of the footprint's bounding circle and `d2` to the squared distance of the unit's place
// from the point (as SquaredDistance computes it).
inline bool InsideFootprint(const GUnitObject& unit, float px, float py, float r, float& footprint, float& d2) {
    const GUnitObjectTemplate& t = unit.UnitTemplate();
    footprint = t.FootprintRadius(unit.Scale);
    const float reach = footprint + r;
    const float dx = px - unit.x, dy = py - unit.y;
    d2 = dx * dx + dy * dy;
    // Written so that a NaN point or radius is inside nothing.
    if (!(reach * reach > d2)) return false;
    return t.CollisionShape != GCollisionShape::Rectangle || InsideRectangle(unit, t, dx, dy, r);
}

// A record that no longer matches its creature would change what the searches find: the debug build
// stops at the first.
void CheckRecord([[maybe_unused]] const GMapObjectBase& object,
                 [[maybe_unused]] const GCellCreatureRecord& record) {
#ifndef NDEBUG
    float footprint;
    const bool settles = object.SearchFootprint(footprint);
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!same(record.x, object.x) || !same(record.y, object.y) || !same(record.footprint, footprint) ||
        record.askObject != (settles ? 0u : 1u)) {
        std::fprintf(stderr, "stale creature record of object %u\n", object.ID);
        std::abort();
    }
#endif
}

} // namespace

bool GUnitObject::InsideCircle(float px, float py, float r) const {
    float footprint, d2;
    return InsideFootprint(*this, px, py, r, footprint, d2);
}

bool GUnitObject::SearchFootprint(float& footprint) const {
    const GUnitObjectTemplate& t = UnitTemplate();
    footprint = t.FootprintRadius(Scale);
    return t.CollisionShape != GCollisionShape::Rectangle;
}

size_t GUnitObject::KeepInsideCircle(std::span<GMapObjectBase* const> objects, float px, float py,
                                     float radius, GMapObjectBase** inside, float* distances, float& widest) {
    // How many objects ahead of its test one starts loading: the test reads the object's first line.
    constexpr size_t FetchAhead = 8;
    size_t n = 0;
    // Kept apart from `widest` until the end, which the compiler cannot tell from the objects' floats.
    float bound = widest;
    for (size_t k = 0; k < objects.size(); ++k) {
        if (k + FetchAhead < objects.size()) __builtin_prefetch(objects[k + FetchAhead]);
        GMapObjectBase* object = objects[k];
        const GUnitObject* unit = object->As<GUnitObject>();
        // Every object takes the next place, kept only when it is inside: the outcome follows no
        // pattern a branch predictor could learn.
        inside[n] = object;
        float footprint = std::numeric_limits<float>::infinity(), d2;
        if (unit) {
            const bool in = InsideFootprint(*unit, px, py, radius, footprint, d2);
            distances[n] = d2;
            n += in;
        } else {
            distances[n] = SquaredDistance(px, py, object->x, object->y);
            n += object->InsideCircle(px, py, radius);
        }
        // Every object tested counts, kept or not: the bound only has to hold for those kept. A NaN
        // footprint is inside no circle and raises nothing.
        bound = std::max(bound, std::fabs(footprint));
    }
    widest = bound;
    return n;
}

size_t GUnitObject::KeepInsideCircle(std::span<GMapObjectBase* const> objects,
                                     std::span<const GCellCreatureRecord> records, float px, float py,
                                     float radius, GMapObjectBase** inside, float* distances, float& widest) {
    size_t n = 0;
    // Every record's footprint counts, the objects asked themselves too: theirs is the one their own
    // test raises the bound by (infinity for an object without a footprint). The bound stays in a
    // local that the test of an object asked itself does not touch.
    float bound = widest;
    for (size_t k = 0; k < objects.size(); ++k) {
        const GCellCreatureRecord& record = records[k];
        CheckRecord(*objects[k], record);
        bound = std::max(bound, std::fabs(record.footprint));
        if (record.askObject) {
            float asked = 0.0f;
            n += KeepInsideCircle(objects.subspan(k, 1), px, py, radius, inside + n, distances + n, asked);
            continue;
        }
        // InsideFootprint's steps on the record's copies, kept or not without a branch.
        inside[n] = objects[k];
        const float reach = record.footprint + radius;
        const float dx = px - record.x, dy = py - record.y;
        const float d2 = dx * dx + dy * dy;
        distances[n] = d2;
        n += reach * reach > d2;
    }
    widest = bound;
    return n;
}

void GUnitObject::OnCreated(LuaState& state, bool raiseEvents) {
    if (raiseEvents && engine_settings->unitAIEnabled)
        CallEventHandler(state, "OnCreation", UnitTemplate().OnCreation);
    GUnitObjectTemplate& t = UnitTemplate();
    if (IsCursorObject()) return;
    if (t.HasCollision && !(Flags & GMapObjectFlags::HasCollision)) {
        Flags |= GMapObjectFlags::HasCollision;
        QueueFootprint();
    }
    if (t.WalkMesh) PlaceWalkMesh(true);
}

void GUnitObject::OnRemoved() {
    if (engine_settings->unitAIEnabled && LuaEngineMainState)
        CallEventHandler(*LuaEngineMainState, "OnDestruction", UnitTemplate().OnDestruction);
    GModeledObject::OnRemoved();
    if (IsCursorObject()) return;
    if (Flags & GMapObjectFlags::HasCollision) {
        Flags &= ~GMapObjectFlags::HasCollision;
        QueueFootprint();
    }
    if (Flags & GMapObjectFlags::WalkMeshPlaced) {
        PlaceWalkMesh(false);
        Flags &= ~GMapObjectFlags::WalkMeshPlaced;
    }
}

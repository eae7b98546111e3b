// The map-object base: construction, moves, orientation, removal, event handlers and the generator.
#include "objects/g_map_object_base.h"

#include "base/engine_log.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_cell_points.h"
#include "objects/custom_properties.h"
#include "objects/g_object_id_index.h"
#include "objects/object_orientation.h"
#include "path/gpathmap.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/det_math.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

namespace {
// Clamps into [0, size - 1]; NaN is the caller's to handle.
float ClampInto(float value, float size) {
    if (value < 0.0f) return 0.0f;
    // The top is size - 1: with a size of 256, both 255.5 and 300 become 255.
    const float last = size - 1.0f;
    return value > last ? last : value;
}
} // namespace

bool operator!=(const GMapLocation& a, const GMapLocation& b) {
    return !(a.x == b.x) || !(a.y == b.y) || a.walkLevel != b.walkLevel;
}

uint32_t GMapObjectBase::ClaimID(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id) {
    // Without an index there is nothing to clash with, so the given ID stands.
    GObjectIDIndex* index = map.ObjectIndex();
    if (!index || !index->Contains(id)) return id;
    // Entering under a taken ID would orphan the object that holds it.
    const uint32_t fresh = index->NextObjectID(objectTemplate.Name);
    engine_log << "Object ID " << id << " of \"" << objectTemplate.Name
               << "\" is already in use; the object gets ID " << fresh << std::endl;
    return fresh;
}

GMapObjectBase::GMapObjectBase(GObjectKind kind, GAIMap& map, GMapObjectBaseTemplate& objectTemplate,
                               uint32_t id, float px, float py, int32_t mapLevel, float hover,
                               const GVector3& forward, const GVector3& up)
    : MapLevel(mapLevel), Template(&objectTemplate), x(px), y(py), kind_(kind), Map(&map),
      ID(ClaimID(map, objectTemplate, id)), Hover(hover), Forward(forward), Upward(up) {
    GObjectIDIndex* index = map.ObjectIndex();
    // Mixes the step count with the claimed ID: in step 5, ID 3 gives (5 ^ 3) | 0x30000 = 0x30006
    // and ID 4 gives 0x40001, so the two start from different states.
    Random = ((index ? index->StepCount() : 0) ^ ID) | (ID << 16);
    if (index) index->Insert(ID, this);
    if (objectTemplate.NoSave) Flags |= GMapObjectFlags::NoSave;
    // One NaN coordinate sends both to 0, since ClampInto would let NaN through.
    if (std::isnan(x) || std::isnan(y)) {
        x = 0.0f;
        y = 0.0f;
    } else {
        x = ClampInto(x, map.WorldWidth());
        y = ClampInto(y, map.WorldHeight());
    }
    // Needs the clamped place. While this constructor runs, the virtual GetWalkMesh resolves to
    // the base version, so a level 1 query passes an empty mesh pointer.
    UpdateElevation();
    // The cell is only noted. Joining its list takes LinkToCell, which is pure virtual here and
    // has to wait until the derived object exists.
    CurrentCell = &map.CellAt(x, y);
    LuaCopyCustomProperties(CustomProperties, objectTemplate.CustomProperties);
    objectTemplate.AddInstance();
}

GMapObjectBase::~GMapObjectBase() {
    if (GObjectIDIndex* index = Index()) index->EraseObject(ID, this);
    Template->RemoveInstance();
}

GObjectIDIndex* GMapObjectBase::Index() const {
    return Map->ObjectIndex();
}

void GMapObjectBase::SetLocation(float newX, float newY, int32_t level) {
    // A bad level or a NaN leaves the object where it was; an infinite coordinate passes and is
    // clamped to the map's edge.
    if ((level != 0 && level != 1) || std::isnan(newX) || std::isnan(newY)) return;
    if (!(GMapLocation{newX, newY, level} != Location())) return;
    x = ClampInto(newX, Map->WorldWidth());
    y = ClampInto(newY, Map->WorldHeight());
    MapLevel = level;
    GMapCell& cell = Map->CellAt(x, y);
    if (&cell != CurrentCell) {
        MoveToCell(cell);
    } else {
        // The list stays the same but the place does not, so the list's box and the creature
        // record have to follow.
        MarkCellChanged(*CurrentCell);
        RefreshCreatureRecord(*this);
    }
    // Runs last because it reads the new x, y and MapLevel.
    UpdateElevation();
}

void GMapObjectBase::MoveToCell(GMapCell& cell) {
    // Unlinking comes first: an object has a single pair of cell links, and joining the new list
    // would overwrite what is needed to leave the old one.
    UnlinkFromCell(*CurrentCell);
    LinkToCell(cell);
    CurrentCell = &cell;
}

void GMapObjectBase::UpdateElevation() {
    const float ground = Map->GetGroundLevel(x, y);
    if (MapLevel == 0) {
        Elevation = ground;
        StandingOnID = 0;
    } else if (MapLevel == 1) {
        const float walk = Map->PathMap()
                               ? Map->PathMap()->get_ground_level(x, y, 1, StandingOnID, GetWalkMesh())
                               : std::nanf("");
        // NaN, also used when there is no path map, keeps the previous elevation. Otherwise the
        // higher surface wins: ground 4 and walk 6.5 give 6.5, ground 7 and walk 6.5 give 7.
        if (!std::isnan(walk)) Elevation = ground > walk ? ground : walk;
    }
}

bool GMapObjectBase::TrackMove(float newX, float newY) {
    // Written as a negated test so that NaN counts as outside. Unlike SetLocation nothing is
    // clamped: on a map 256 wide, 255.5 is accepted and 256 flags the object removed.
    if (!(newX >= 0.0f && newY >= 0.0f && newX < Map->WorldWidth() && newY < Map->WorldHeight())) {
        Flags |= GMapObjectFlags::Removed;
        return true;
    }
    GMapCell& cell = Map->CellAt(newX, newY);
    // An object bound for another cell stays in its list here until the map's update re-files it; the
    // mark keeps the searches' position copy of that list from holding the old place meanwhile (the
    // update's unlink marks the list as well, so its box is rebuilt no more often).
    if (CurrentCell) MarkCellChanged(*CurrentCell);
    if (&cell != CurrentCell) Map->ObjectQueues().QueueMovedObject(*this);
    return false;
}

void GMapObjectBase::Rotate(const GVector3& axis, float angle) {
    RotateOrientation(Forward, Upward, axis, angle);
}

void GMapObjectBase::SetOrientation(float spin, float lean, float leanDirection) {
    // Starting from the reference pose makes the result independent of the previous orientation.
    // The lean axis is horizontal and at right angles to leanDirection: direction 0 gives the axis
    // (0, 1, 0).
    Forward = {1.0f, 0.0f, 0.0f};
    Upward = {0.0f, 0.0f, 1.0f};
    Rotate({0.0f, 0.0f, 1.0f}, spin);
    if (lean != 0.0f) Rotate({-stx::det::Sin(leanDirection), stx::det::Cos(leanDirection), 0.0f}, lean);
}

void GMapObjectBase::GetOrientation(float& spin, float& lean, float& leanDirection) const {
    AnglesFromOrientation(spin, lean, leanDirection, Forward, Upward);
    for (float* angle : {&spin, &lean, &leanDirection})
        if (!std::isfinite(*angle)) *angle = 0.0f;
}

void GMapObjectBase::WriteWorldMatrix(float (&rows)[3][4], const float (&scale)[3]) const {
    const GVector3& f = Forward;
    const GVector3& u = Upward;
    // Side is up x forward, (0, 1, 0) for the default pose. It is normalised because the two need
    // not be exactly perpendicular; they must not be parallel, which would make the length zero.
    GVector3 s{u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    const float length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float& c : s)
        c /= length;
    const float position[3] = {x, y, Elevation + Hover};
    for (int row = 0; row < 3; ++row) {
        rows[row][0] = f[row] * scale[0];
        rows[row][1] = s[row] * scale[1];
        rows[row][2] = u[row] * scale[2];
        rows[row][3] = position[row];
    }
}

// Leaves Scale out. The pointer refers to the object's own buffer, which the next call overwrites.
const float* GMapObjectBase::GetMatrix() {
    float rows[3][4];
    WriteWorldMatrix(rows, {1.0f, 1.0f, 1.0f});
    std::memcpy(matrix_.data(), rows, sizeof rows);
    return matrix_.data();
}

bool GMapObjectBase::InsideCircleOnLevel(float cx, float cy, int32_t level, float radius) const {
    return level == MapLevel && InsideCircle(cx, cy, radius);
}

bool GMapObjectBase::InsideCircle(float cx, float cy, float radius) const {
    const float dx = cx - x, dy = cy - y;
    // Squares avoid a root, and the rim is outside: an offset of (3, 4) with radius 5 tests 25 <
    // 25.
    return dx * dx + dy * dy < radius * radius;
}

bool GMapObjectBase::SearchFootprint(float& footprint) const {
    // An infinite radius rules out no circle, and false tells the search that it still has to ask
    // InsideCircle.
    footprint = std::numeric_limits<float>::infinity();
    return false;
}

void GMapObjectBase::AddToCellBounds(std::array<float, 4>& box) const {
    // Four independent tests, so a point added to an inverted, empty box sets both its minimum and
    // its maximum.
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
}

void GMapObjectBase::OnRemoved() {
    CustomProperties.Reset();
    GObjectIDIndex* index = Index();
    if (index) index->Erase(ID);
    if (AssociateID == 0) return;
    GMapObjectBase* associate = index ? index->Find(AssociateID) : nullptr;
    // Only a mutual link is undone; an associate that has since been paired with another object
    // keeps its new link.
    if (associate && associate->AssociateID == ID) {
        associate->AssociateID = 0;
        if (LuaEngineMainState)
            CallEventHandler(*LuaEngineMainState, "OnAssociateDestruction", Template->OnAssociateDestruction);
    }
    AssociateID = 0;
}

void GMapObjectBase::SetScriptName(LuaState& state, const CLuaObjectRef& name) {
    LuaTable* objects = nullptr;
    const LuaValue objectsValue =
        state.Globals().Get(LuaValue::String(state.global->NewStringFromText("Objects")));
    if (objectsValue.IsTable()) objects = state.global->Table(objectsValue.payload);
    if (!LuaName.IsEmpty()) {
        // The old entry goes before the new one is set; in the other order, giving the same name
        // again would erase the object's entry.
        if (objects && LuaName.Global() == state.global) objects->Set(LuaName.Value(), LuaValue::Nil());
        LuaName.Reset();
    }
    if (name.IsEmpty()) return;
    LuaName = name;
    if (objects && name.Global() == state.global) {
        const int top = state.FrameCount();
        PushToScript(state);
        objects->Set(name.Value(), state.ValueAt(-1));
        state.SetTopIndex(top);
    }
}

// Expects exactly extra values on top of the stack and drops them on each return path, so callers
// need no cleanup. The handler receives the object first, then the extras in the order pushed.
bool GMapObjectBase::CallHandler(LuaState& state, const char* eventName, CLuaObjectRef& handler, int extra) {
    // The handler and the object sit below the extra arguments the caller pushed.
    const int top = state.FrameCount() - extra;
    if (handler.IsEmpty()) {
        state.SetTopIndex(top);
        return false;
    }
    state.PushObject(handler);
    PushToScript(state);
    // Move the extra arguments above the handler and the object.
    for (int k = 0; k < extra; ++k)
        state.PushValue(top + 1 + k);
    const int result = state.CallFunctionNamed(eventName, 2 + extra - 1, 0);
    state.SetTopIndex(top);
    if (result == 0) return true;
    // A failed call clears the caller's own reference. For a handler kept in a template, this
    // turns the event off for every object of that template.
    handler.Reset();
    return false;
}

bool GMapObjectBase::CallEventHandler(LuaState& state, const char* eventName, CLuaObjectRef& handler) {
    return CallHandler(state, eventName, handler, 0);
}

bool GMapObjectBase::CallEventHandlerWithObject(LuaState& state, const char* eventName,
                                                CLuaObjectRef& handler, GMapObjectBase* other) {
    if (other)
        other->PushToScript(state);
    else
        state.PushNil();
    return CallHandler(state, eventName, handler, 1);
}

bool GMapObjectBase::CallEventHandlerWithNumber(LuaState&, const char* eventName, CLuaObjectRef& handler,
                                                int32_t n) {
    if (!LuaEngineMainState) return false;
    LuaState& main = *LuaEngineMainState;
    // Runs on the main state, not the one passed in. As a float, n is exact up to 16777216 in
    // magnitude.
    main.PushNumber(static_cast<float>(n));
    return CallHandler(main, eventName, handler, 1);
}

bool GMapObjectBase::CallOnAttackEnd(CLuaObjectRef& handler, GMapObjectBase* other, bool flag) {
    if (!LuaEngineMainState) return false;
    LuaState& main = *LuaEngineMainState;
    if (other)
        other->PushToScript(main);
    else
        main.PushNil();
    main.PushBoolean(flag);
    return CallHandler(main, "OnAttackEnd", handler, 2);
}

uint32_t GMapObjectBase::NextRandom() {
    Random = NextRandomState(Random);
    return Random;
}

// Requires lo <= hi. A range of one value returns lo without advancing the state.
uint32_t RandomIntInRange(uint32_t& state, uint32_t lo, uint32_t hi) {
    const uint32_t span = hi - lo;
    // For the full range, span + 1 would wrap to 0 and the divisions below would divide by zero.
    if (span == UINT32_MAX) {
        state = NextRandomState(state);
        return lo + state;
    }
    const uint32_t n = span + 1;
    if (n == 1) return lo;
    for (;;) {
        state = NextRandomState(state);
        // Redraws states from the last, incomplete block of n, which would favour low results. For
        // n = 10 the states from 4294967290 up are rejected; for n = 8 the blocks fit exactly and
        // none are. With lo = 5 and n = 10, state 23 yields 8.
        if (state / n < UINT32_MAX / n || UINT32_MAX % n == n - 1) return lo + state % n;
    }
}

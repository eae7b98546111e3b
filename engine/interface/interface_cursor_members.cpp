// The members of Interface for the ghost of an object being placed (the drawn scene's cursor
// object), the ground circle and the unit highlight. Without a drawn scene the cursor members do
// nothing and give 0, nil or no results.
#include "bindings/script_binding_helpers.h"
#include "interface/g_interface.h"
#include "interface/interface_members.h"
#include "interface/interface_scene.h"
#include "interface/interface_script_table.h"
#include "objects/g_template_registry.h"
#include "render/g_cursor_object.h"
#include "render/gfx_scene.h"

#include <algorithm>
#include <cmath>

namespace {

// Arguments 1 to `numbers` must be Numbers.
void CheckNumbers(LuaState& state, int numbers) {
    for (int n = 1; n <= numbers; ++n)
        LuaCheckNumber(state, n, n);
}

// The drawn scene's cursor object after the member's checks of `numbers` Number arguments; null
// without a scene.
GCursorObject* Cursor(LuaState& state, int numbers) {
    InterfaceMemberSelf(state, numbers);
    CheckNumbers(state, numbers);
    GFXScene* scene = StateInterface(state).DrawnScene();
    return scene ? &scene->cursorObject : nullptr;
}

// Arguments 1 to 3 as a place in the scene's map: x and y kept to [0, size - 1] (a value that is no
// number counts as 0), the walk level truncated to 0 or 1.
GCursorLocation MapPlace(LuaState& state, const GFXScene& scene) {
    const auto inside = [](float value, float size) {
        return value > 0.0f ? std::min(value, std::max(size - 1.0f, 0.0f)) : 0.0f;
    };
    const int32_t level = std::clamp(LuaCheckInteger(state, 3, 3), 0, 1);
    return {inside(LuaCheckNumber(state, 1, 1), scene.worldWidth),
            inside(LuaCheckNumber(state, 2, 2), scene.worldHeight), static_cast<uint32_t>(level)};
}

void SetType(GCursorObject& cursor, const std::string& name) {
    cursor.SetType(name, ActiveTemplateRegistry());
}

int SetCursorObjectType(LuaState* state) {
    InterfaceMemberSelf(*state, 1);
    const std::string name = LuaCheckStdString(*state, 1, 1);
    GFXScene* scene = StateInterface(*state).DrawnScene();
    if (!scene) return 0;
    SetType(scene->cursorObject, name);
    // Every choice starts at the template's own size, even a refused one.
    scene->cursorObject.scale = {1.0f, 1.0f, 1.0f};
    return 0;
}

int RemoveCursorObject(LuaState* state) {
    // The scale stays for the next type.
    if (GCursorObject* cursor = Cursor(*state, 0)) SetType(*cursor, "");
    return 0;
}

int SetCursorObjectLocation(LuaState* state) {
    if (GCursorObject* cursor = Cursor(*state, 3))
        cursor->location = MapPlace(*state, *StateInterface(*state).DrawnScene());
    return 0;
}

int SetCursorObjectOrientation(LuaState* state) {
    if (GCursorObject* cursor = Cursor(*state, 3))
        cursor->SetOrientation(LuaCheckNumber(*state, 1, 1), LuaCheckNumber(*state, 2, 2),
                               LuaCheckNumber(*state, 3, 3));
    return 0;
}

// Turns the ghost to face a point on the ground from its own place there; gives the distance, 0 when
// the two points are the same.
int SetCursorObjectOrientationTowards(LuaState* state) {
    GCursorObject* cursor = Cursor(*state, 3);
    if (!cursor) return state->PushNumber(0.0f), 1;
    const GFXScene& scene = *StateInterface(*state).DrawnScene();
    const GCursorLocation target = MapPlace(*state, scene);
    const GCursorLocation& from = cursor->location;
    const GFXVec3 p0{from.x, from.y, scene.GetGroundHeight(from.x, from.y, static_cast<int32_t>(from.level))};
    const GFXVec3 p1{target.x, target.y,
                     scene.GetGroundHeight(target.x, target.y, static_cast<int32_t>(target.level))};
    if (p0 == p1) return state->PushNumber(0.0f), 1;
    const GFXVec3 d{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const GFXVec3 forward{d[0] / length, d[1] / length, d[2] / length};
    cursor->forward = forward;
    // Not normalised: its length is forward's length on the ground.
    cursor->up = Cross(forward, {-forward[1], forward[0], 0.0f});
    return state->PushNumber(length), 1;
}

int SetCursorObjectScale(LuaState* state) {
    if (GCursorObject* cursor = Cursor(*state, 3))
        cursor->scale = {LuaCheckNumber(*state, 1, 1), LuaCheckNumber(*state, 2, 2),
                         LuaCheckNumber(*state, 3, 3)};
    return 0;
}

int SetCursorObjectInvalid(LuaState* state) {
    InterfaceMemberSelf(*state, 1);
    const bool invalid = LuaCheckBoolean(*state, 1, 1);
    if (GFXScene* scene = StateInterface(*state).DrawnScene()) scene->cursorObject.invalid = invalid ? 1 : 0;
    return 0;
}

int GetCursorObjectInfo(LuaState* state) {
    GCursorObject* cursor = Cursor(*state, 0);
    if (!cursor) return state->PushNil(), 1;
    cursor->GetInfo(*state);
    return 1;
}

// Whether the ghost's footprint leaves walkable ground; no results without a scene.
int GetCursorObstructed(LuaState* state) {
    GCursorObject* cursor = Cursor(*state, 0);
    if (!cursor) return 0;
    return state->PushBoolean(cursor->IsObstructed(*StateInterface(*state).DrawnScene())), 1;
}

int SetGroundCircleProperties(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 3);
    const int32_t a = LuaCheckInteger(*state, 1, 1);
    const int32_t b = LuaCheckInteger(*state, 2, 2);
    const float c = LuaCheckNumber(*state, 3, 3);
    ui.groundCircleA = a;
    ui.groundCircleB = b;
    ui.groundCircleC = c;
    return 0;
}

int SetUnitHighLightNone(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 0);
    ui.highlightRadius = -1.0f;
    ui.highlightFilter.clear();
    ui.highlightAll = false;
    return 0;
}

int SetUnitHighLightInRadius(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 4);
    const int32_t x = LuaCheckInteger(*state, 1, 1);
    const int32_t y = LuaCheckInteger(*state, 2, 2);
    const float radius = LuaCheckNumber(*state, 3, 3);
    std::string filter = LuaCheckStdString(*state, 4, 4);
    const GFXScene* scene = StateInterface(*state).DrawnScene();
    if (!scene) return 0;
    const InterfaceGroundPoint ground = InterfaceGroundUnderPixel(*scene, x, y);
    ui.highlightX = ground.x;
    ui.highlightY = ground.y;
    ui.highlightRadius = radius;
    ui.highlightFilter = std::move(filter);
    ui.highlightAll = false;
    return 0;
}

int SetUnitHighLightAll(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 1);
    ui.highlightFilter = LuaCheckStdString(*state, 1, 1);
    ui.highlightRadius = -1.0f;
    ui.highlightAll = true;
    return 0;
}

constexpr InterfaceMember Members[] = {
    {"SetCursorObjectType", &SetCursorObjectType},
    {"RemoveCursorObject", &RemoveCursorObject},
    {"SetCursorObjectLocation", &SetCursorObjectLocation},
    {"SetCursorObjectOrientation", &SetCursorObjectOrientation},
    {"SetCursorObjectOrientationTowards", &SetCursorObjectOrientationTowards},
    {"SetCursorObjectScale", &SetCursorObjectScale},
    {"SetCursorObjectInvalid", &SetCursorObjectInvalid},
    {"GetCursorObjectInfo", &GetCursorObjectInfo},
    {"GetCursorObstructed", &GetCursorObstructed},
    {"SetGroundCircleProperties", &SetGroundCircleProperties},
    {"SetUnitHighLightNone", &SetUnitHighLightNone},
    {"SetUnitHighLightInRadius", &SetUnitHighLightInRadius},
    {"SetUnitHighLightAll", &SetUnitHighLightAll},
};

} // namespace

std::span<const InterfaceMember> InterfaceCursorMembers() {
    return Members;
}

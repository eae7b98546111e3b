// The members of Interface for the ghost of an object being placed, the ground circle and the unit
// highlight. The drawn scene keeps no cursor object, so the cursor members test their arguments and
// act as they do without a scenario: nothing, 0, nil or no results.
#include "bindings/script_binding_helpers.h"
#include "interface/g_interface.h"
#include "interface/interface_members.h"
#include "interface/interface_scene.h"
#include "interface/interface_script_table.h"
#include "render/gfx_drawn_scene.h"

namespace {

// Arguments 1 to `numbers` must be Numbers.
void CheckNumbers(LuaState& state, int numbers) {
    for (int n = 1; n <= numbers; ++n)
        LuaCheckNumber(state, n, n);
}

int SetCursorObjectType(LuaState* state) {
    InterfaceMemberSelf(*state, 1);
    LuaCheckString(*state, 1, 1);
    return 0;
}

template <int numbers> int CursorNumbers(LuaState* state) {
    InterfaceMemberSelf(*state, numbers);
    CheckNumbers(*state, numbers);
    return 0;
}

int SetCursorObjectOrientationTowards(LuaState* state) {
    CursorNumbers<3>(state);
    return state->PushNumber(0.0f), 1;
}

int SetCursorObjectInvalid(LuaState* state) {
    InterfaceMemberSelf(*state, 1);
    LuaCheckBoolean(*state, 1, 1);
    return 0;
}

int GetCursorObjectInfo(LuaState* state) {
    InterfaceMemberSelf(*state, 0);
    return state->PushNil(), 1;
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
    const GFXScene* scene = DrawnGFXScene();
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
    {"RemoveCursorObject", &CursorNumbers<0>},
    {"SetCursorObjectLocation", &CursorNumbers<3>},
    {"SetCursorObjectOrientation", &CursorNumbers<3>},
    {"SetCursorObjectOrientationTowards", &SetCursorObjectOrientationTowards},
    {"SetCursorObjectScale", &CursorNumbers<3>},
    {"SetCursorObjectInvalid", &SetCursorObjectInvalid},
    {"GetCursorObjectInfo", &GetCursorObjectInfo},
    {"GetCursorObstructed", &CursorNumbers<0>},
    {"SetGroundCircleProperties", &SetGroundCircleProperties},
    {"SetUnitHighLightNone", &SetUnitHighLightNone},
    {"SetUnitHighLightInRadius", &SetUnitHighLightInRadius},
    {"SetUnitHighLightAll", &SetUnitHighLightAll},
};

} // namespace

std::span<const InterfaceMember> InterfaceCursorMembers() {
    return Members;
}

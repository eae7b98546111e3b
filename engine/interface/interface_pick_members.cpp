// The members of Interface that ask what lies under a screen point of the drawn scene.
#include "bindings/script_binding_helpers.h"
#include "interface/interface_members.h"
#include "interface/interface_scene.h"
#include "interface/interface_script_table.h"
#include "script/state.h"
#include "script/table.h"

namespace {

// The window pixel of arguments 1 and 2 after the member's checks.
InterfaceClipPoint ClipArguments(LuaState& state) {
    InterfaceMemberSelf(state, 2);
    const int32_t x = LuaCheckInteger(state, 1, 1);
    const int32_t y = LuaCheckInteger(state, 2, 2);
    return InterfaceScreenToClip(x, y);
}

// The drawn scene has no selection picking, so no twin is ever found: no results.
int GetSelectionUnderMouse(LuaState* state) {
    ClipArguments(*state);
    return 0;
}

// The table {x, y, walk level} of the ground under the point; nil without a scene.
int GetLocationUnderMouse(LuaState* state) {
    const InterfaceClipPoint clip = ClipArguments(*state);
    const GFXScene* scene = InterfaceDrawnScene();
    if (!scene) return state->PushNil(), 1;
    const InterfaceGroundPoint ground = InterfaceGroundUnderPoint(*scene, clip);
    state->PushNewTable();
    LuaTable& table = *state->ToTable(-1);
    table.SetInt(1, LuaValue::Number(ground.x));
    table.SetInt(2, LuaValue::Number(ground.y));
    table.SetInt(3, LuaValue::Number(static_cast<float>(ground.walkLevel)));
    return 1;
}

constexpr InterfaceMember Members[] = {
    {"GetSelectionUnderMouse", &GetSelectionUnderMouse},
    {"GetLocationUnderMouse", &GetLocationUnderMouse},
};

} // namespace

std::span<const InterfaceMember> InterfacePickMembers() {
    return Members;
}

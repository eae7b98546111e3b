// The members of Interface that ask what lies under a screen point of the drawn scene, through the
// scene's own picking.
#include "bindings/script_binding_helpers.h"
#include "interface/g_interface.h"
#include "interface/interface_members.h"
#include "interface/interface_scene.h"
#include "interface/interface_script_table.h"
#include "objects/g_map_object_base_template.h"
#include "render/gfx_drawn_scene.h"
#include "render/gfx_pick.h"
#include "render/gfx_scene.h"
#include "script/state.h"
#include "script/table.h"

#include <string>

namespace {

struct PixelArguments {
    int32_t x = 0, y = 0;
};

// The window pixel of arguments 1 and 2 after the member's checks.
PixelArguments Pixel(LuaState& state) {
    InterfaceMemberSelf(state, 2);
    const int32_t x = LuaCheckInteger(state, 1, 1);
    const int32_t y = LuaCheckInteger(state, 2, 2);
    return {x, y};
}

// The object reference text of the selectable twin under the point and its template's name; no
// results without a scene or a twin.
int GetSelectionUnderMouse(LuaState* state) {
    const PixelArguments pixel = Pixel(*state);
    GFXScene* scene = StateInterface(*state).DrawnScene();
    if (!scene) return 0;
    const auto [clipX, clipY] = WindowPixelToClip(static_cast<float>(pixel.x), static_cast<float>(pixel.y));
    GFXPickRecord record;
    scene->GetSelectionUnderMouse(record, clipX, clipY);
    if (!record.twin) return 0;
    const std::string ref = FormatPickResult(scene->mapIndex, record);
    const GMapObjectBaseTemplate* objectTemplate = record.twin->objectTemplate;
    state->PushString(ref.c_str());
    state->PushString(objectTemplate ? objectTemplate->Name.c_str() : "");
    return 2;
}

// The table {x, y, walk level} of the ground under the point; nil without a scene.
int GetLocationUnderMouse(LuaState* state) {
    const PixelArguments pixel = Pixel(*state);
    const GFXScene* scene = StateInterface(*state).DrawnScene();
    if (!scene) return state->PushNil(), 1;
    const InterfaceGroundPoint ground = InterfaceGroundUnderPixel(*scene, pixel.x, pixel.y);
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

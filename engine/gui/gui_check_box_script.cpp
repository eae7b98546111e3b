// The script class GUICheckBox and the window methods CreateCheckBox and CreateRadial.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_check_box.h"
#include "gui/gui_control_script.h"
#include "gui/gui_window.h"
#include "script/state.h"

#include <memory>
#include <utility>

namespace {

// Lets scripts create check boxes and radials and use their two own members. Get and Set return
// false for a key they do not handle, and gui_check_box_members publishes the pair. Both window
// methods go through Create, which differs only in the radial flag.
constexpr const char* Kind = "CheckBox";

bool Get(LuaState& state, GUIControl& control, const char* key) {
    GUICheckBox& box = GUIMemberControl<GUICheckBox>(state, control, Kind);
    if (GUIKeyIs(key, "Checked")) return state.PushBoolean(box.checked), true;
    if (GUIKeyIs(key, "OnCheckChanged")) return state.PushObject(box.onCheckChanged), true;
    return false;
}

bool Set(LuaState& state, GUIControl& control, const char* key) {
    GUICheckBox& box = GUIMemberControl<GUICheckBox>(state, control, Kind);
    if (GUIKeyIs(key, "Checked")) {
        // A plain assignment: it does not run OnCheckChanged, and it can clear a radial, which a
        // click cannot.
        box.checked = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "OnCheckChanged")) {
        box.onCheckChanged = GUIHeldValue(state);
    } else {
        return false;
    }
    return true;
}

int Create(LuaState& state, bool radial) {
    GUIWindow& window = GUICheckWindowArg(state, 19);
    // Positions after the window: placement 1 to 5, frame colour 6 to 9, mark colour 10 to 13,
    // caption 14, text colour 15 to 18, font 19. No size is taken, because the constructor works
    // it out.
    const GUIPlacement at = GUICheckPlacement(state, 5);
    GUICheckBoxLook look;
    look.radial = radial;
    look.frameColor = GUICheckColour(state, 6);
    look.markColor = GUICheckColour(state, 10);
    look.caption = LuaCheckStdString(state, 14, 14);
    look.textColor = GUICheckColour(state, 15);
    look.font = GUICheckFont(state, 19);
    // The window takes ownership, so the script value is pushed through the reference that
    // AddControl returns.
    window
        .AddControl(std::make_unique<GUICheckBox>(window, at.horizontalAlign, at.verticalAlign, at.depthPos,
                                                  at.x, at.y, std::move(look)))
        .PushToScript(state);
    return 1;
}

} // namespace

const GUIControlMembers gui_check_box_members = {&Get, &Set};

int GUIWindowCreateCheckBox(LuaState* state) {
    return Create(*state, false);
}

int GUIWindowCreateRadial(LuaState* state) {
    return Create(*state, true);
}

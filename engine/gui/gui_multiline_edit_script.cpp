// The script class GUIMultilineEdit and the window method CreateMultilineEdit.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_control_script.h"
#include "gui/gui_multiline_edit.h"
#include "gui/gui_window.h"
#include "script/state.h"

#include <memory>

namespace {

// Connects the multi-line text box to scripts: one function creates the control from a long
// argument list, and a getter and setter pair serves its members by key. Get and Set each try
// their own keys first and pass any other key on to the text-entry handler functions, whose result
// becomes theirs. Methods are members too: reading one pushes a C function, which finds its
// control again from the call's own arguments.
constexpr const char* ClassName = "GUIMultilineEdit";
constexpr const char* Kind = "MultilineEdit";

int AppendText(LuaState* state) {
    GUIMultilineEdit& edit = GUIMethodSelf<GUIMultilineEdit>(*state, gui_class_tags.multilineEdit, ClassName);
    state->CheckArgCount(2, 1);
    edit.AppendText(LuaCheckStdString(*state, 1, 1));
    return 0;
}

int ScrollView(LuaState* state) {
    GUIMultilineEdit& edit = GUIMethodSelf<GUIMultilineEdit>(*state, gui_class_tags.multilineEdit, ClassName);
    state->CheckArgCount(2, 1);
    edit.ScrollView(LuaCheckNumber(*state, 1, 1));
    return 0;
}

bool Get(LuaState& state, GUIControl& control, const char* key) {
    GUIMultilineEdit& edit = GUIMemberControl<GUIMultilineEdit>(state, control, Kind);
    // The comma pushes the value first and then makes the result true, which marks the key as
    // found.
    if (GUIKeyIs(key, "Text")) return state.PushStdString(edit.Text()), true;
    if (GUIKeyIs(key, "AppendText")) return state.PushCFunction(&AppendText), true;
    if (GUIKeyIs(key, "ScrollView")) return state.PushCFunction(&ScrollView), true;
    if (GUIKeyIs(key, "InputLocked")) return state.PushBoolean(edit.inputLocked), true;
    if (GUIKeyIs(key, "OnSpanClick")) return state.PushObject(edit.onSpanClick), true;
    return GUIGetTextEntryHandler(state, edit, key);
}

bool Set(LuaState& state, GUIControl& control, const char* key) {
    GUIMultilineEdit& edit = GUIMemberControl<GUIMultilineEdit>(state, control, Kind);
    if (GUIKeyIs(key, "Text")) {
        edit.SetText(GUIValueText(state));
    } else if (GUIKeyIs(key, "InputLocked")) {
        edit.inputLocked = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "Height")) {
        // Height is matched in Set but not in Get. The box keeps only whole lines, so it can end
        // up lower than the pixels asked for, and 0 still leaves one line.
        edit.SetHeight(GUIIntegerOrZero(state));
    } else if (GUIKeyIs(key, "OnSpanClick")) {
        edit.onSpanClick = GUIHeldValue(state);
    } else {
        return GUISetTextEntryHandler(state, edit, key);
    }
    return true;
}

} // namespace

const GUIControlMembers gui_multiline_edit_members = {&Get, &Set};

int GUIWindowCreateMultilineEdit(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 25);
    const GUIPlacement at = GUICheckPlacement(*state, 6);
    GUIMultilineEditLook look;
    // The line count takes the place of a height, so the placement ends at argument 6. Each colour
    // fills four arguments, which gives the steps 8, 12, 16 and 20, and 21 to 25 around the text.
    look.visibleLines = LuaCheckInteger(*state, 7, 7);
    look.backgroundColor = GUICheckColour(*state, 8);
    look.outlineColor = GUICheckColour(*state, 12);
    look.scrollBarTint = GUICheckColour(*state, 16);
    const std::string text = LuaCheckStdString(*state, 20, 20);
    look.textColor = GUICheckColour(*state, 21);
    look.font = GUICheckFont(*state, 25);
    return GUIAddControlAndPush(*state, window,
                                std::make_unique<GUIMultilineEdit>(window, at.horizontalAlign,
                                                                   at.verticalAlign, at.depthPos, at.width,
                                                                   at.x, at.y, look, text));
}

// The script class GUIEdit and the window method CreateEdit.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_control_script.h"
#include "gui/gui_edit.h"
#include "gui/gui_window.h"
#include "script/state.h"

#include <memory>

namespace {

// Makes the edit usable from scripts. Get and Set, paired in gui_edit_members, deal with the text,
// the lock, the masking and the caret, and pass any other key on to the handler access shared by
// text entries, returning its answer. Get hands out AppendText as a function, which finds its edit
// again from the call's arguments. The create function reads all its arguments before it builds
// the edit and adds it to the window.
constexpr const char* ClassName = "GUIEdit";
constexpr const char* Kind = "Edit";

int AppendText(LuaState* state) {
    GUIEdit& edit = GUIMethodSelf<GUIEdit>(*state, gui_class_tags.edit, ClassName);
    state->CheckArgCount(2, 1);
    edit.AppendText(LuaCheckStdString(*state, 1, 1));
    return 0;
}

bool Get(LuaState& state, GUIControl& control, const char* key) {
    GUIEdit& edit = GUIMemberControl<GUIEdit>(state, control, Kind);
    if (GUIKeyIs(key, "Text")) return state.PushStdString(edit.Text()), true;
    if (GUIKeyIs(key, "AppendText")) return state.PushCFunction(&AppendText), true;
    if (GUIKeyIs(key, "InputLocked")) return state.PushBoolean(edit.inputLocked), true;
    if (GUIKeyIs(key, "Masked")) return state.PushBoolean(edit.masked), true;
    if (GUIKeyIs(key, "Carrot")) return state.PushNumber(static_cast<float>(edit.Caret())), true;
    return GUIGetTextEntryHandler(state, edit, key);
}

bool Set(LuaState& state, GUIControl& control, const char* key) {
    GUIEdit& edit = GUIMemberControl<GUIEdit>(state, control, Kind);
    if (GUIKeyIs(key, "Text")) {
        edit.SetText(GUIValueText(state));
    } else if (GUIKeyIs(key, "InputLocked")) {
        edit.inputLocked = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "Masked")) {
        edit.masked = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "Carrot")) {
        const int32_t caret = GUIIntegerOrZero(state);
        // The value -1 stands for the end of the text: with 12 characters the caret goes to 12.
        edit.SetCaret(caret == -1 ? edit.Length() : caret);
        // The anchor takes the caret as SetCaret left it, not the number the script gave, so the
        // two coincide and nothing stays selected.
        edit.SetAnchor(edit.Caret());
    } else {
        return GUISetTextEntryHandler(state, edit, key);
    }
    return true;
}

} // namespace

const GUIControlMembers gui_edit_members = {&Get, &Set};

int GUIWindowCreateEdit(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 20);
    const GUIPlacement at = GUICheckPlacement(*state, 6);
    GUIEditLook look;
    look.backgroundColor = GUICheckColour(*state, 7);
    look.outlineColor = GUICheckColour(*state, 11);
    // The text takes a single position between two colours of four each: outline 11 to 14, text
    // 15, text colour 16 to 19, font 20.
    const std::string text = LuaCheckStdString(*state, 15, 15);
    look.textColor = GUICheckColour(*state, 16);
    look.font = GUICheckFont(*state, 20);
    return GUIAddControlAndPush(*state, window,
                                std::make_unique<GUIEdit>(window, at.horizontalAlign, at.verticalAlign,
                                                          at.depthPos, at.width, at.x, at.y, look, text));
}

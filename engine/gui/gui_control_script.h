// Helpers the control classes' script files share: resolving a method's self and a handler's control
// to the right class, the arguments every creating method starts with, the click table of the mouse
// handlers, and the member tables each class hands to the common get and set handlers.
#pragma once

#include "gui/gui_control_creation.h"
#include "gui/gui_mouse_event.h"
#include "gui/gui_render_list.h"
#include "gui/gui_script_types.h"
#include "script/collector.h"
#include "script/state.h"

#include <cstdint>
#include <string>

class GUIControl;
class GUIWindow;

// A control class's own members, tried before the common ones; true when the key is one of them (the
// get form pushes the value, the set form stores argument 3).
struct GUIControlMembers {
    bool (*get)(LuaState& state, GUIControl& control, const char* key);
    bool (*set)(LuaState& state, GUIControl& control, const char* key);
};
extern const GUIControlMembers gui_button_members;
extern const GUIControlMembers gui_check_box_members;
extern const GUIControlMembers gui_list_members;
extern const GUIControlMembers gui_drop_box_members;
extern const GUIControlMembers gui_edit_members;
extern const GUIControlMembers gui_multiline_edit_members;

// The get handler of GUIList_Entries: entry n counted from 1, or the count for "last".
int GUIListEntriesGet(LuaState* state);

// The window methods that create controls; each returns the new control's script value.
int GUIWindowCreateCheckBox(LuaState* state);
int GUIWindowCreateRadial(LuaState* state);
int GUIWindowCreateButton(LuaState* state);
int GUIWindowCreateList(LuaState* state);
int GUIWindowCreateDropBox(LuaState* state);
int GUIWindowCreateEdit(LuaState* state);
int GUIWindowCreateMultilineEdit(LuaState* state);

// A control method's self: a value of the class (else the self type error naming it), whose ID names
// a live control of that kind (else "Attempt to access already destroyed " + the class name).
template <class Control> Control& GUIMethodSelf(LuaState& state, uint32_t tag, const char* className) {
    if (state.Type(1) != tag) state.SelfTypeError(className);
    auto* control = dynamic_cast<Control*>(GUIFindControl(GUIValueId(state, 1)));
    if (!control) state.RaiseError(std::string("Attempt to access already destroyed ") + className);
    return *control;
}

// The control a member handler was given, as its class; a value naming another kind names nothing.
template <class Control> Control& GUIMemberControl(LuaState& state, GUIControl& control, const char* kind) {
    auto* own = dynamic_cast<Control*>(&control);
    if (!own) state.RaiseError(std::string("Attempt to access ") + kind + " that no longer exists");
    return *own;
}

// The font argument at `position`: a GUIFont value (else the type error wanting "GUIFont").
GFont* GUICheckFont(LuaState& state, int position);
// A colour's red, green and blue as a text's base colour.
inline GFontColor GUIFontColour(const GUIColor& colour) {
    return {colour.r, colour.g, colour.b};
}

// Argument 3 of a set handler as text: a String as it is, a Number in its "%.5g" form, anything else "".
std::string GUIValueText(LuaState& state);
// Argument 3 of a set handler kept by reference; nil empties it.
CLuaObjectRef GUIHeldValue(LuaState& state);
// Argument 3 of a set handler: a Number truncated, anything else 0.
int32_t GUIIntegerOrZero(LuaState& state);

// Pushes the list method the key names (AddEntry, RemoveEntry, Clear, Sort, FillFromFileSearch,
// FillFromResolutions, GetSelectedEntry, SimulateScroll); the drop-box form acts on the box's
// drop-down and offers no Clear. False when the key names none.
bool GUIPushListMethod(LuaState& state, const char* key, bool forDropBox);
// Pushes a GUIList_Entries value naming the list.
void GUIPushListEntries(LuaState& state, uint32_t listId);

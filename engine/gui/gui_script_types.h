// The GUI's script classes in the interface's script state: their tags, the globals RelAlign,
// ClickType and GUIManager, and the helpers the classes' handlers share.
//
// Windows and controls cross into scripts as (class tag, ID), never as pointers; every handler looks
// the ID up in the current manager, so a value whose window or control was destroyed names nothing.
#pragma once

#include "script/state.h"

#include <cstdint>
#include <cstring>
#include <utility>

class GUIControl;
struct GUIMouseEvent;
class GUIManager;
class GUIWindow;
class LuaState;
class TextureInfo;

struct GUIClassTags {
    uint32_t window = 0;
    uint32_t button = 0;
    uint32_t edit = 0;
    uint32_t multilineEdit = 0;
    uint32_t checkBox = 0;
    uint32_t list = 0;
    uint32_t listEntries = 0;
    uint32_t staticText = 0;
    uint32_t staticImage = 0;
    uint32_t portrait = 0;
    uint32_t shape = 0;
    uint32_t progressBar = 0;
    uint32_t dropBox = 0;
    uint32_t manager = 0;
    uint32_t texture = 0;
    uint32_t font = 0;
};
extern GUIClassTags gui_class_tags;

// Registers the classes and sets the globals; the manager's constructor calls it once.
void RegisterGUIScriptTypes(LuaState& state, GUIManager& manager);

// The window and control class handlers (gui_window_script.cpp, gui_control_script.cpp).
void RegisterGUIWindowClass(LuaState& state);
void RegisterGUIControlClasses(LuaState& state);
int LuaGUIManagerCreateWindow(LuaState* state);
// The close button's OnPush: closes the window of the control given as its first argument; nothing
// when the value names no live control.
int GUICloseOwnerWindow(LuaState* state);

// The key a get or set handler was given: its text, or "" for a key that is no string.
const char* GUIMemberKey(LuaState& state);
inline bool GUIKeyIs(const char* key, const char* name) {
    return std::strcmp(key, name) == 0;
}

// A value's ID: the payload of a handle or of any registered class, 0 (never an ID) for the rest.
uint32_t GUIValueId(const LuaState& state, int index);
GUIWindow* GUIFindWindow(uint32_t id);
GUIControl* GUIFindControl(uint32_t id);

// The arguments of the Move method windows and controls both offer (dx, dy, seconds), checked as
// numbers in that order.
struct GUIMoveArguments {
    float dx;
    float dy;
    float seconds;
};
GUIMoveArguments GUICheckMoveArguments(LuaState& state);
// Pushes a point as two numbers, x then y, and answers how many values a handler returns.
int GUIPushPoint(LuaState& state, std::pair<int32_t, int32_t> point);

// Pushes a new table of a mouse button event as click handlers receive it: the three down points,
// CurX, CurY, Type, ShiftDown and ControlDown.
void GUIPushClickTable(LuaState& state, const GUIMouseEvent& event);
// The points where the three buttons last went down, as the click and the drag tables both hold them
// (a button event or a mouse move).
template <class MouseEvent> void GUISetDownPointFields(LuaTableBuilder& builder, const MouseEvent& event) {
    LuaSetFieldInt(builder, "LeftDownX", event.LeftDownX);
    LuaSetFieldInt(builder, "LeftDownY", event.LeftDownY);
    LuaSetFieldInt(builder, "MiddleDownX", event.MiddleDownX);
    LuaSetFieldInt(builder, "MiddleDownY", event.MiddleDownY);
    LuaSetFieldInt(builder, "RightDownX", event.RightDownX);
    LuaSetFieldInt(builder, "RightDownY", event.RightDownY);
}

// Reads the picture table at the stack index into the record: "TextureInfo must be a table" for any
// other value, which leaves the record as it was.
void ReadTextureInfo(LuaState& state, int index, TextureInfo& record);

// The members every control class offers after its own: true when the key is one of them (the get
// form pushes the value, the set form stores argument 3).
bool GUIControlGetCommon(LuaState& state, GUIControl& control, const char* key);
bool GUIControlSetCommon(LuaState& state, GUIControl& control, const char* key);

// The control classes' script members common to every kind of control, and their registration.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_control.h"
#include "gui/gui_render_list.h"
#include "gui/gui_script_types.h"
#include "gui/gui_window.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "script/table.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace {

// A control class: its script name, the kind its "no longer exists" message names, and its tag.
struct ControlClass {
    const char* name;
    const char* kind;
    uint32_t GUIClassTags::*tag;
    // Accepted as self by the common methods.
    bool commonMethods;
};

constexpr ControlClass Classes[] = {
    {"GUIButton", "Button", &GUIClassTags::button, true},
    {"GUIEdit", "Edit", &GUIClassTags::edit, true},
    {"GUIMultilineEdit", "MultilineEdit", &GUIClassTags::multilineEdit, true},
    {"GUICheckBox", "CheckBox", &GUIClassTags::checkBox, true},
    {"GUIList", "List", &GUIClassTags::list, true},
    {"GUIList_Entries", "List", &GUIClassTags::listEntries, false},
    {"GUIStaticText", "StaticText", &GUIClassTags::staticText, true},
    {"GUIStaticImage", "StaticImage", &GUIClassTags::staticImage, true},
    {"GUIPortrait", "Portrait", &GUIClassTags::portrait, true},
    {"GUIShape", "Shape", &GUIClassTags::shape, false},
    {"GUIProgressBar", "ProgressBar", &GUIClassTags::progressBar, true},
    {"GUIDropBox", "DropBox", &GUIClassTags::dropBox, false},
};

const ControlClass* ClassOf(uint32_t tag) {
    for (const ControlClass& c : Classes)
        if (gui_class_tags.*c.tag == tag) return &c;
    return nullptr;
}

const char* KeyText(LuaState& state) {
    const LuaValue key = state.ValueAt(2);
    return key.IsString() ? state.global->String(key.payload)->Text() : "";
}

bool Is(const char* key, const char* name) {
    return std::strcmp(key, name) == 0;
}

GUIControl& ControlSelf(LuaState& state, int count) {
    const ControlClass* c = ClassOf(state.Type(1));
    if (!c || !c->commonMethods) state.SelfTypeError("GUIControl");
    GUIControl* control = GUIFindControl(GUIValueId(state, 1));
    if (!control) state.RaiseError("Attempt to access already destroyed GUIControl");
    state.CheckArgCount(count + 1, count);
    return *control;
}

int Close(LuaState* state) {
    GUIControl& control = ControlSelf(*state, 0);
    control.Window().CloseControl(*state, control);
    return 0;
}

int Move(LuaState* state) {
    GUIControl& control = ControlSelf(*state, 3);
    const float dx = LuaCheckNumber(*state, 1, 1), dy = LuaCheckNumber(*state, 2, 2);
    control.Move(dx, dy, LuaCheckNumber(*state, 3, 3));
    return 0;
}

int GetMovingPos(LuaState* state) {
    const auto [x, y] = ControlSelf(*state, 0).GetMovingPos();
    state->PushNumber(static_cast<float>(x));
    state->PushNumber(static_cast<float>(y));
    return 2;
}

int Focus(LuaState* state) {
    GUIControl& control = ControlSelf(*state, 0);
    control.Window().SetFocusControl(*state, control);
    return 0;
}

// The control a get or set handler's value names; raises the class's message for a destroyed one.
// Handlers receive the value as a handle, so each class has handlers of its own that know the class.
GUIControl& LiveControl(LuaState& state, const ControlClass& c) {
    GUIControl* control = GUIFindControl(GUIValueId(state, 1));
    if (!control) state.RaiseError(std::string("Attempt to access ") + c.kind + " that no longer exists");
    return *control;
}

template <size_t Class> int ControlGet(LuaState* state) {
    GUIControl& control = LiveControl(*state, Classes[Class]);
    if (!GUIControlGetCommon(*state, control, KeyText(*state)))
        state->NoMemberError(Classes[Class].name, KeyText(*state));
    return 1;
}

template <size_t Class> int ControlSet(LuaState* state) {
    GUIControl& control = LiveControl(*state, Classes[Class]);
    if (!GUIControlSetCommon(*state, control, KeyText(*state)))
        state->NoMemberError(Classes[Class].name, KeyText(*state));
    return 0;
}

template <size_t... Class> void RegisterClasses(LuaState& state, std::index_sequence<Class...>) {
    LuaUserTypeRegistry& types = state.global->UserTypes();
    auto one = [&](const ControlClass& c, LuaCFunction get, LuaCFunction set) {
        LuaUserType& type = types.Register(c.name);
        if (c.tag != &GUIClassTags::listEntries) {
            type.get = get;
            type.set = set;
        }
        gui_class_tags.*c.tag = LuaTagFirstClass + type.index;
    };
    (one(Classes[Class], &ControlGet<Class>, &ControlSet<Class>), ...);
}

} // namespace

bool GUIControlGetCommon(LuaState& state, GUIControl& control, const char* key) {
    if (Is(key, "x")) return state.PushNumber(static_cast<float>(control.x)), true;
    if (Is(key, "y")) return state.PushNumber(static_cast<float>(control.y)), true;
    if (Is(key, "Width")) return state.PushNumber(static_cast<float>(control.width)), true;
    if (Is(key, "Height")) return state.PushNumber(static_cast<float>(control.height)), true;
    if (Is(key, "DepthPos")) return state.PushNumber(static_cast<float>(control.depth / 10)), true;
    if (Is(key, "Visible")) return state.PushBoolean(control.visible), true;
    if (Is(key, "ShadowText")) return state.PushBoolean(control.shadowText), true;
    if (Is(key, "Parent")) return control.Window().PushToScript(state), true;
    if (Is(key, "OnClose")) return state.PushObject(control.onClose), true;
    if (Is(key, "Data")) return state.PushObject(control.data), true;
    if (Is(key, "TruePos")) {
        const auto [x, y] = control.GetTruePos(control.Window().width, control.Window().height);
        LuaTableBuilder builder;
        state.PushNewTable(builder);
        LuaSetFieldInt(builder, "x", x);
        LuaSetFieldInt(builder, "y", y);
        return true;
    }
    if (Is(key, "Close")) return state.PushCFunction(&Close), true;
    if (Is(key, "Move")) return state.PushCFunction(&Move), true;
    if (Is(key, "GetMovingPos")) return state.PushCFunction(&GetMovingPos), true;
    if (Is(key, "Focus")) return state.PushCFunction(&Focus), true;
    return false;
}

bool GUIControlSetCommon(LuaState& state, GUIControl& control, const char* key) {
    auto held = [&] { return state.IsNil(3) ? CLuaObjectRef() : state.MakeRef(3); };
    if (Is(key, "x")) {
        control.x = state.ToInteger(3);
    } else if (Is(key, "y")) {
        control.y = state.ToInteger(3);
    } else if (Is(key, "Width")) {
        control.width = state.ToInteger(3);
    } else if (Is(key, "Height")) {
        control.height = state.ToInteger(3);
    } else if (Is(key, "DepthPos")) {
        control.depth = GUIClampDepthPos(state.ToInteger(3)) * 10;
    } else if (Is(key, "Visible")) {
        control.visible = state.ToBoolean(3);
    } else if (Is(key, "ShadowText")) {
        control.shadowText = state.ToBoolean(3);
    } else if (Is(key, "OnClose")) {
        control.onClose = held();
    } else if (Is(key, "Data")) {
        control.data = held();
    } else if (Is(key, "OnMouseOver")) {
        control.onMouseOver = held();
    } else if (Is(key, "OnMouseNotOver")) {
        control.onMouseNotOver = held();
    } else {
        return false;
    }
    return true;
}

void RegisterGUIControlClasses(LuaState& state) {
    RegisterClasses(state, std::make_index_sequence<std::size(Classes)>());
}

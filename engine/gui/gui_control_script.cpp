// The control classes' script members common to every kind of control, and their registration.
#include "gui/gui_control_script.h"
#include "bindings/script_binding_helpers.h"
#include "gui/gui_control.h"
#include "gui/gui_coordinates.h"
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
    // Points at a field of gui_class_tags rather than holding a tag, because RegisterClasses
    // assigns the tags at run time while the table is constexpr.
    uint32_t GUIClassTags::*tag;
    // Accepted as self by the common methods.
    bool commonMethods;
    // The class's own members, tried before the common ones; null while it has none.
    const GUIControlMembers* members = nullptr;
};

// A row's index is also the template argument of its ControlGet and ControlSet. GUIShape still
// reads and writes the common members, but as self of Close, Move, GetMovingPos or Focus it raises
// the type error.
constexpr ControlClass Classes[] = {
    {"GUIButton", "Button", &GUIClassTags::button, true, &gui_button_members},
    {"GUIEdit", "Edit", &GUIClassTags::edit, true, &gui_edit_members},
    {"GUIMultilineEdit", "MultilineEdit", &GUIClassTags::multilineEdit, true, &gui_multiline_edit_members},
    {"GUICheckBox", "CheckBox", &GUIClassTags::checkBox, true, &gui_check_box_members},
    {"GUIList", "List", &GUIClassTags::list, true, &gui_list_members},
    {"GUIList_Entries", "List", &GUIClassTags::listEntries, false},
    {"GUIStaticText", "StaticText", &GUIClassTags::staticText, true},
    {"GUIStaticImage", "StaticImage", &GUIClassTags::staticImage, true},
    {"GUIPortrait", "Portrait", &GUIClassTags::portrait, true},
    {"GUIShape", "Shape", &GUIClassTags::shape, false},
    {"GUIProgressBar", "ProgressBar", &GUIClassTags::progressBar, true},
    // A drop box takes the common methods too, so scripts can close and move it like any control.
    {"GUIDropBox", "DropBox", &GUIClassTags::dropBox, true, &gui_drop_box_members},
};

// Compares with the tags as they stand now, so it finds a class only after registration; null
// means the value is not of a control class.
const ControlClass* ClassOf(uint32_t tag) {
    for (const ControlClass& c : Classes)
        if (gui_class_tags.*c.tag == tag) return &c;
    return nullptr;
}

GUIControl& ControlSelf(LuaState& state, int count) {
    // The type is checked before the ID is read, since only a control value carries a control's
    // ID. GUIList_Entries is turned away here although its value also names a list.
    const ControlClass* c = ClassOf(state.Type(1));
    if (!c || !c->commonMethods) state.SelfTypeError("GUIControl");
    GUIControl* control = GUIFindControl(GUIValueId(state, 1));
    if (!control) state.RaiseError("Attempt to access already destroyed GUIControl");
    // The first count includes self at index 1, the second is what the script wrote: for Move they
    // are 4 and 3.
    state.CheckArgCount(count + 1, count);
    return *control;
}

int Close(LuaState* state) {
    GUIControl& control = ControlSelf(*state, 0);
    // The window only marks the control closed, and the manager's sweep destroys it later, so the
    // reference stays good during this call.
    control.Window().CloseControl(*state, control);
    return 0;
}

int Move(LuaState* state) {
    GUIControl& control = ControlSelf(*state, 3);
    const auto [dx, dy, seconds] = GUICheckMoveArguments(*state);
    // Zero seconds moves at once, and a negative time leaves the control as it was.
    control.Move(dx, dy, seconds);
    return 0;
}

int GetMovingPos(LuaState* state) {
    // Gives the position before alignment, unlike the TruePos member, which resolves it against
    // the window.
    return GUIPushPoint(*state, ControlSelf(*state, 0).GetMovingPos());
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

// Looks in the class's member table first, then in the control's virtual GetOwnMember, then in the
// common members, so an earlier one hides a later one of the same name. Each reports a hit only
// after pushing one value, hence the result count of 1.
template <size_t Class> int ControlGet(LuaState* state) {
    GUIControl& control = LiveControl(*state, Classes[Class]);
    const GUIControlMembers* own = Classes[Class].members;
    if (own && own->get(*state, control, GUIMemberKey(*state))) return 1;
    if (!control.GetOwnMember(*state, GUIMemberKey(*state)) &&
        !GUIControlGetCommon(*state, control, GUIMemberKey(*state)))
        state->NoMemberError(Classes[Class].name, GUIMemberKey(*state));
    return 1;
}

// Searches in the same order as ControlGet, but a hit stores the value at index 3 and leaves
// nothing to return.
template <size_t Class> int ControlSet(LuaState* state) {
    GUIControl& control = LiveControl(*state, Classes[Class]);
    const GUIControlMembers* own = Classes[Class].members;
    if (own && own->set(*state, control, GUIMemberKey(*state))) return 0;
    if (!control.SetOwnMember(*state, GUIMemberKey(*state)) &&
        !GUIControlSetCommon(*state, control, GUIMemberKey(*state)))
        state->NoMemberError(Classes[Class].name, GUIMemberKey(*state));
    return 0;
}

// The handlers are plain function pointers that cannot carry a class, so each index gets its own
// instance of ControlGet and ControlSet; the fold registers the classes in table order.
template <size_t... Class> void RegisterClasses(LuaState& state, std::index_sequence<Class...>) {
    LuaUserTypeRegistry& types = state.global->UserTypes();
    auto one = [&](const ControlClass& c, LuaCFunction get, LuaCFunction set) {
        LuaUserType& type = types.Register(c.name);
        if (c.tag != &GUIClassTags::listEntries) {
            type.get = get;
            type.set = set;
        } else {
            // List entries get a read handler of their own and no set handler.
            type.get = &GUIListEntriesGet;
        }
        // From here on ClassOf and the PushToScript methods can use the tag, so registration must
        // come before any control value is pushed.
        gui_class_tags.*c.tag = LuaTagFirstClass + type.index;
    };
    (one(Classes[Class], &ControlGet<Class>, &ControlSet<Class>), ...);
}

} // namespace

// Pushes exactly one value for a known key and nothing for an unknown one, which lets ControlGet
// raise the missing member error.
bool GUIControlGetCommon(LuaState& state, GUIControl& control, const char* key) {
    // During a timed move this is still the starting position; GetMovingPos and TruePos give the
    // current one.
    if (GUIKeyIs(key, "x")) return state.PushNumber(static_cast<float>(control.x)), true;
    if (GUIKeyIs(key, "y")) return state.PushNumber(static_cast<float>(control.y)), true;
    if (GUIKeyIs(key, "Width")) return state.PushNumber(static_cast<float>(control.width)), true;
    if (GUIKeyIs(key, "Height")) return state.PushNumber(static_cast<float>(control.height)), true;
    // Undoes the factor of ten used for storing: DepthPos 3 is kept as 30 and read back as 3.
    if (GUIKeyIs(key, "DepthPos")) return state.PushNumber(static_cast<float>(control.depth / 10)), true;
    if (GUIKeyIs(key, "Visible")) return state.PushBoolean(control.visible), true;
    if (GUIKeyIs(key, "ShadowText")) return state.PushBoolean(control.shadowText), true;
    if (GUIKeyIs(key, "Parent")) return control.Window().PushToScript(state), true;
    if (GUIKeyIs(key, "OnClose")) return state.PushObject(control.onClose), true;
    if (GUIKeyIs(key, "Data")) return state.PushObject(control.data), true;
    if (GUIKeyIs(key, "TruePos")) {
        const auto [x, y] = control.GetTruePos(control.Window().width, control.Window().height);
        LuaTableBuilder builder;
        // A new table for each read, so a script that changes it does not move the control.
        state.PushNewTable(builder);
        LuaSetFieldInt(builder, "x", x);
        LuaSetFieldInt(builder, "y", y);
        return true;
    }
    // The methods are pushed unbound; ControlSelf checks whatever self the script passes when it
    // calls them.
    if (GUIKeyIs(key, "Close")) return state.PushCFunction(&Close), true;
    if (GUIKeyIs(key, "Move")) return state.PushCFunction(&Move), true;
    if (GUIKeyIs(key, "GetMovingPos")) return state.PushCFunction(&GetMovingPos), true;
    if (GUIKeyIs(key, "Focus")) return state.PushCFunction(&Focus), true;
    return false;
}

bool GUIControlSetCommon(LuaState& state, GUIControl& control, const char* key) {
    // Wrapped in a lambda so that a reference is made only for the keys that keep one.
    auto held = [&] { return GUIHeldValue(state); };
    if (GUIKeyIs(key, "x")) {
        // Leaves a running move in place, which then continues from the new start: halfway through
        // a move of 40, setting x to 0 shows the control at 20.
        control.x = GUIClampCoordinate(state.ToInteger(3));
    } else if (GUIKeyIs(key, "y")) {
        control.y = GUIClampCoordinate(state.ToInteger(3));
    } else if (GUIKeyIs(key, "Width")) {
        control.width = GUIClampCoordinate(state.ToInteger(3));
    } else if (GUIKeyIs(key, "Height")) {
        control.height = GUIClampCoordinate(state.ToInteger(3));
    } else if (GUIKeyIs(key, "DepthPos")) {
        // Clamped before multiplying, as in the constructor, so a huge DepthPos is cut down first.
        control.depth = GUIClampDepthPos(state.ToInteger(3)) * 10;
    } else if (GUIKeyIs(key, "Visible")) {
        control.visible = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "ShadowText")) {
        control.shadowText = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "OnClose")) {
        control.onClose = held();
    } else if (GUIKeyIs(key, "Data")) {
        control.data = held();
    } else if (GUIKeyIs(key, "OnMouseOver")) {
        // Storing nil empties the handle, and GUIControl::OnMouseOver then skips the script call.
        control.onMouseOver = held();
    } else if (GUIKeyIs(key, "OnMouseNotOver")) {
        control.onMouseNotOver = held();
    } else {
        return false;
    }
    return true;
}

GFont* GUICheckFont(LuaState& state, int position) {
    // Self takes index 1, so argument n lies at n + 1. The tag must match before the cast below,
    // which cannot check the type itself.
    if (state.Type(position + 1) != gui_class_tags.font) state.ArgTypeError(position, position, "GUIFont");
    return static_cast<GFont*>(const_cast<void*>(LuaToEngineValue(state, position + 1, gui_class_tags.font)));
}

std::string GUIValueText(LuaState& state) {
    return state.IsString(3) || state.IsNumber(3) ? state.ToString(3) : "";
}

CLuaObjectRef GUIHeldValue(LuaState& state) {
    // Nil becomes an empty handle rather than a reference to nil, because the handler code tests
    // IsEmpty to see whether there is anything to call.
    return state.IsNil(3) ? CLuaObjectRef() : state.MakeRef(3);
}

int32_t GUIIntegerOrZero(LuaState& state) {
    return state.IsNumber(3) ? state.ToInteger(3) : 0;
}

void RegisterGUIControlClasses(LuaState& state) {
    // The sequence takes its length from the table, so a new row is registered without a change
    // here.
    RegisterClasses(state, std::make_index_sequence<std::size(Classes)>());
}

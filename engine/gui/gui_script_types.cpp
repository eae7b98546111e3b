// Registration of the GUI's script classes, and the classes GUIManager, GUIFont and GUITexture.
#include "gui/gui_script_types.h"

#include "bindings/script_binding_helpers.h"
#include "gui/gui_manager.h"
#include "gui/gui_mouse_event.h"
#include "raster/g_font.h"
#include "raster/raster_fonts.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "script/table.h"

#include <cstring>

// Makes the GUI known to scripts: it registers the classes, publishes the global tables and the
// manager, and answers member reads on the manager and on fonts. Registration fills these tags,
// which later mark the values pushed to scripts and check those that come back, so it must run
// before such values are used. Reading a member yields a C function; when the script calls it, the
// function first checks its self argument by tag and then its argument count. Windows and controls
// are found by ID through the manager, so a lookup can come back null.
GUIClassTags gui_class_tags;

namespace {

GUIManager& ManagerSelf(LuaState& state, int count) {
    auto* manager =
        static_cast<GUIManager*>(const_cast<void*>(LuaToEngineValue(state, 1, gui_class_tags.manager)));
    if (!manager) state.SelfTypeError("GUIManager");
    // The first number includes self and the second leaves it out, so callers pass the count of
    // arguments a script writes in the parentheses.
    state.CheckArgCount(count + 1, count);
    return *manager;
}

int CreateFont(LuaState* state) {
    ManagerSelf(*state, 6);
    // These argument numbers leave self out, so the face is 1. GUIValueId takes the stack index
    // instead, where self is 1 and the first argument 2.
    const char* face = LuaCheckString(*state, 1, 1);
    const int32_t height = LuaCheckInteger(*state, 2, 2);
    const int32_t weight = LuaCheckInteger(*state, 3, 3);
    const bool italic = LuaCheckBoolean(*state, 4, 4);
    const bool underline = LuaCheckBoolean(*state, 5, 5);
    const bool strikeOut = LuaCheckBoolean(*state, 6, 6);
    GFont* font = RasterGetFont(face, height, weight, italic, underline, strikeOut);
    // A font that cannot be had comes back as nil, which the script can test, rather than as an
    // error.
    if (!font) return state->PushNil(), 1;
    return LuaPushEngineValue(*state, gui_class_tags.font, font), 1;
}

int IsValidWindow(LuaState* state) {
    GUIManager& manager = ManagerSelf(*state, 1);
    // The answer comes from a lookup at the moment of the call, so an ID the manager does not find
    // gives false instead of an error.
    return state->PushBoolean(manager.FindWindow(GUIValueId(*state, 2)) != nullptr), 1;
}

int IsValidControl(LuaState* state) {
    GUIManager& manager = ManagerSelf(*state, 1);
    return state->PushBoolean(manager.FindControl(GUIValueId(*state, 2)) != nullptr), 1;
}

int ManagerGet(LuaState* state) {
    const char* key = GUIMemberKey(*state);
    const struct {
        const char* name;
        LuaCFunction method;
    } methods[] = {{"CreateWindow", &LuaGUIManagerCreateWindow},
                   {"CreateFont", &CreateFont},
                   {"IsValidWindow", &IsValidWindow},
                   {"IsValidControl", &IsValidControl}};
    // The method is pushed, not called; the script calls it afterwards with the manager as self.
    for (const auto& m : methods)
        if (GUIKeyIs(key, m.name)) return state->PushCFunction(m.method), 1;
    // Raises a script error and does not return, which is why no result count follows.
    state->NoMemberError("GUIManager", key);
}

GFont& FontSelf(LuaState& state, int count) {
    auto* font = static_cast<GFont*>(const_cast<void*>(LuaToEngineValue(state, 1, gui_class_tags.font)));
    if (!font) state.SelfTypeError("GUIFont");
    state.CheckArgCount(count + 1, count);
    return *font;
}

int GetTextWidth(LuaState* state) {
    GFont& font = FontSelf(*state, 1);
    return state->PushNumber(static_cast<float>(font.GetTextWidth(LuaCheckStdString(*state, 1, 1)))), 1;
}

int GetTextHeight(LuaState* state) {
    GFont& font = FontSelf(*state, 0);
    // The height of one line, whatever the text, so the method takes no argument.
    return state->PushNumber(static_cast<float>(font.lineHeight)), 1;
}

int FontGet(LuaState* state) {
    const char* key = GUIMemberKey(*state);
    if (GUIKeyIs(key, "GetTextWidth")) return state->PushCFunction(&GetTextWidth), 1;
    if (GUIKeyIs(key, "GetTextHeight")) return state->PushCFunction(&GetTextHeight), 1;
    state->NoMemberError("GUIFont", key);
}

void SetGlobal(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

void SetIntTable(LuaState& state, const char* name,
                 std::initializer_list<std::pair<const char*, int32_t>> fields) {
    // The new table stays on the stack while it is filled, which keeps it from being collected. By
    // the time the guard restores the stack, the global holds it.
    LuaStackGuard guard(state);
    LuaTableBuilder builder;
    state.PushNewTable(builder);
    for (const auto& [field, value] : fields)
        LuaSetFieldInt(builder, field, value);
    SetGlobal(state, name, state.ValueAt(-1));
}

} // namespace

const char* GUIMemberKey(LuaState& state) {
    const LuaValue key = state.ValueAt(2);
    // A key that is not a string reads as empty text, so callers need no null test. Otherwise the
    // pointer leads into the script's own string and is good only while that string lives.
    return key.IsString() ? state.global->String(key.payload)->Text() : "";
}

uint32_t GUIValueId(const LuaState& state, int index) {
    return state.ToHandle(index);
}

GUIMoveArguments GUICheckMoveArguments(LuaState& state) {
    // Braces evaluate from left to right, so the first bad argument is the one reported.
    return {LuaCheckNumber(state, 1, 1), LuaCheckNumber(state, 2, 2), LuaCheckNumber(state, 3, 3)};
}

int GUIPushPoint(LuaState& state, std::pair<int32_t, int32_t> point) {
    state.PushNumber(static_cast<float>(point.first));
    state.PushNumber(static_cast<float>(point.second));
    // The number of results pushed, x before y, for a script function to return as its own.
    return 2;
}

void GUIPushClickTable(LuaState& state, const GUIMouseEvent& event) {
    LuaTableBuilder builder;
    // No stack guard here: the finished table is left on top for the caller.
    state.PushNewTable(builder);
    GUISetDownPointFields(builder, event);
    LuaSetFieldInt(builder, "CurX", event.CurX);
    LuaSetFieldInt(builder, "CurY", event.CurY);
    LuaSetFieldInt(builder, "Type", event.Type);
    LuaSetFieldBoolean(builder, "ShiftDown", event.ShiftDown);
    LuaSetFieldBoolean(builder, "ControlDown", event.ControlDown);
}

GUIWindow* GUIFindWindow(uint32_t id) {
    GUIManager* manager = gui_manager.get();
    // Without a manager the lookup gives null, the same answer as for an unknown ID, so callers
    // need one test for both.
    return manager ? manager->FindWindow(id) : nullptr;
}

GUIControl* GUIFindControl(uint32_t id) {
    GUIManager* manager = gui_manager.get();
    return manager ? manager->FindControl(id) : nullptr;
}

void RegisterGUIScriptTypes(LuaState& state, GUIManager& manager) {
    RegisterGUIWindowClass(state);
    RegisterGUIControlClasses(state);
    LuaUserTypeRegistry& types = state.global->UserTypes();
    LuaUserType& managerType = types.Register("GUIManager");
    managerType.get = &ManagerGet;
    // A class's tag is its registry index moved past the first class tag. It must be set before
    // the manager is pushed below, because that push uses it.
    gui_class_tags.manager = LuaTagFirstClass + managerType.index;
    gui_class_tags.texture = LuaTagFirstClass + types.Register("GUITexture").index;
    LuaUserType& fontType = types.Register("GUIFont");
    fontType.get = &FontGet;
    gui_class_tags.font = LuaTagFirstClass + fontType.index;

    // Horizontal and vertical names share values, so ToLeft and ToTop are both 0 and the
    // argument's place tells which is meant.
    SetIntTable(state, "RelAlign",
                {{"ToLeft", 0}, {"ToRight", 1}, {"ToTop", 0}, {"ToBottom", 1}, {"ToCenter", 2}});
    // Names for the Type field that GUIPushClickTable writes. The values are not consecutive: none
    // of the names stands for 5.
    SetIntTable(state, "ClickType",
                {{"LeftDown", 0},
                 {"RightDown", 1},
                 {"MiddleDown", 2},
                 {"LeftUp", 3},
                 {"RightUp", 4},
                 {"MiddleUp", 6},
                 {"LeftDouble", 7},
                 {"RightDouble", 8},
                 {"MiddleDouble", 9}});
    LuaStackGuard guard(state);
    LuaPushEngineValue(state, gui_class_tags.manager, &manager);
    SetGlobal(state, "GUIManager", state.ValueAt(-1));
    state.PushCFunction(&GUICloseOwnerWindow);
    // The reference keeps the function available to the manager after the guard has taken it off
    // the stack.
    manager.closeOwnerWindow = state.MakeRef(-1);
}

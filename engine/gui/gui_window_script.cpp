// The script class GUIWindow and GUIManager:CreateWindow.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_control.h"
#include "gui/gui_control_creation.h"
#include "gui/gui_control_script.h"
#include "gui/gui_coordinates.h"
#include "gui/gui_manager.h"
#include "gui/gui_portrait.h"
#include "gui/gui_progress_bar.h"
#include "gui/gui_script_types.h"
#include "gui/gui_shape.h"
#include "gui/gui_static_image.h"
#include "gui/gui_static_text.h"
#include "gui/gui_window.h"
#include "gui/gui_window_body.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "script/table.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Exposes windows to scripts: reading a member goes through WindowGet, assigning one through
// WindowSet, and GUIManager:CreateWindow builds a window from its arguments. Script values lead to
// windows by ID, so LiveWindow looks the window up on each access and raises once it is gone.
// Methods are handed out by WindowGet as C functions, and they check their receiver and argument
// count through GUICheckWindowArg before acting. RegisterGUIWindowClass must run first, since that
// check compares against the tag it stores.
constexpr const char* ClassName = "GUIWindow";

// The window a handler's first value names; raises for a destroyed one.
GUIWindow& LiveWindow(LuaState& state) {
    GUIWindow* window = GUIFindWindow(GUIValueId(state, 1));
    // RaiseError must not return, as the next line dereferences the pointer.
    if (!window) state.RaiseError("Attempt to access already destroyed GUIWindow");
    return *window;
}

int FadeIn(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 1);
    // The argument position leaves out the window itself, so position 1 is the value in stack slot
    // 2.
    window.FadeIn(LuaCheckNumber(*state, 1, 1));
    return 0;
}

int FadeOut(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 1);
    window.FadeOut(LuaCheckNumber(*state, 1, 1));
    return 0;
}

int Move(LuaState* state) {
    // The receiver and the count of three are checked before the arguments are read.
    GUIWindow& window = GUICheckWindowArg(*state, 3);
    const auto [dx, dy, seconds] = GUICheckMoveArguments(*state);
    window.Move(dx, dy, seconds);
    return 0;
}

int Close(LuaState* state) {
    GUICheckWindowArg(*state, 0).Close(*state);
    return 0;
}

int UnstickAllButtons(LuaState* state) {
    GUICheckWindowArg(*state, 0).UnstickAllButtons();
    return 0;
}

int GetAbsolutePosition(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 2);
    const int32_t horizontal = LuaCheckInteger(*state, 1, 1), vertical = LuaCheckInteger(*state, 2, 2);
    // GUIPushPoint's result serves as the number of values returned to the script.
    return GUIPushPoint(*state, window.GetAbsolutePosition(horizontal, vertical));
}

// Each branch pushes one value and returns 1 through the comma operator. Methods are looked up
// here as well, so on a destroyed window even fetching Close raises. Colours, textures and
// handlers can be assigned in WindowSet but have no branch here, while DepthPos can be read but
// not assigned.
int WindowGet(LuaState* state) {
    GUIWindow& window = LiveWindow(*state);
    const char* key = GUIMemberKey(*state);
    if (GUIKeyIs(key, "x")) return state->PushNumber(static_cast<float>(window.x)), 1;
    if (GUIKeyIs(key, "y")) return state->PushNumber(static_cast<float>(window.y)), 1;
    if (GUIKeyIs(key, "Text")) return state->PushStdString(window.text), 1;
    if (GUIKeyIs(key, "Visible")) return state->PushBoolean(window.visible), 1;
    if (GUIKeyIs(key, "FadeIn")) return state->PushCFunction(&FadeIn), 1;
    if (GUIKeyIs(key, "FadeOut")) return state->PushCFunction(&FadeOut), 1;
    if (GUIKeyIs(key, "InputLocked")) return state->PushBoolean(window.inputLocked), 1;
    if (GUIKeyIs(key, "Move")) return state->PushCFunction(&Move), 1;
    if (GUIKeyIs(key, "Close")) return state->PushCFunction(&Close), 1;
    if (GUIKeyIs(key, "Width")) return state->PushNumber(static_cast<float>(window.width)), 1;
    if (GUIKeyIs(key, "Height")) return state->PushNumber(static_cast<float>(window.height)), 1;
    if (GUIKeyIs(key, "DepthPos")) return state->PushNumber(static_cast<float>(window.depth)), 1;
    if (GUIKeyIs(key, "Data")) return state->PushObject(window.data), 1;
    if (GUIKeyIs(key, "StretchInterior")) return state->PushBoolean(window.stretchInterior), 1;
    if (GUIKeyIs(key, "UnstickAllButtons")) return state->PushCFunction(&UnstickAllButtons), 1;
    if (GUIKeyIs(key, "GetAbsolutePosition")) return state->PushCFunction(&GetAbsolutePosition), 1;
    // The control-creating methods, in the order their keys are tried.
    const struct {
        const char* name;
        LuaCFunction method;
    } creators[] = {
        {"CreateCheckBox", &GUIWindowCreateCheckBox},
        {"CreateRadial", &GUIWindowCreateRadial},
        {"CreateButton", &GUIWindowCreateButton},
        {"CreateList", &GUIWindowCreateList},
        {"CreateStaticText", &LuaGUIWindowCreateStaticText},
        {"CreateStaticImage", &LuaGUIWindowCreateStaticImage},
        {"CreatePortrait", &LuaGUIWindowCreatePortrait},
        {"CreateShape", &LuaGUIWindowCreateShape},
        {"CreateProgressBar", &LuaGUIWindowCreateProgressBar},
        {"CreateDropBox", &GUIWindowCreateDropBox},
        {"CreateEdit", &GUIWindowCreateEdit},
        {"CreateMultilineEdit", &GUIWindowCreateMultilineEdit},
    };
    // A new creating method needs only a row in the table above. A key that matches no row ends in
    // NoMemberError.
    for (const auto& creator : creators)
        if (GUIKeyIs(key, creator.name)) return state->PushCFunction(creator.method), 1;
    state->NoMemberError(ClassName, key);
}

// Nil gives an empty reference, which is how a script removes a handler or clears Data. Other
// values are held whatever their type.
CLuaObjectRef HeldValue(LuaState& state) {
    return state.IsNil(3) ? CLuaObjectRef() : state.MakeRef(3);
}

GUIColor FourNumbers(LuaState& state) {
    GUIColor colour;
    state.GetFourNumbers(colour.r, colour.g, colour.b, colour.a);
    return colour;
}

// The key is matched by name and the new value is in stack slot 3. An unknown key ends in
// NoMemberError.
int WindowSet(LuaState* state) {
    GUIWindow& window = LiveWindow(*state);
    const char* key = GUIMemberKey(*state);
    // The order must match the indices of window.frame, because the loop below uses one index for
    // both: TopEdgeTexture is at 1 and fills frame[1]. Swapping two names would put the pictures
    // on the wrong sides.
    const char* const pieces[GUIFramePieceCount] = {"LeftEdgeTexture",         "TopEdgeTexture",
                                                    "RightEdgeTexture",        "BottomEdgeTexture",
                                                    "TopLeftCornerTexture",    "TopRightCornerTexture",
                                                    "BottomLeftCornerTexture", "BottomRightCornerTexture"};
    if (GUIKeyIs(key, "x")) {
        window.x = GUIClampCoordinate(state->ToInteger(3));
    } else if (GUIKeyIs(key, "y")) {
        window.y = GUIClampCoordinate(state->ToInteger(3));
    } else if (GUIKeyIs(key, "Text")) {
        // Numbers are accepted as text; a value of another type, nil included, empties the text.
        window.text = state->IsString(3) || state->IsNumber(3) ? state->ToString(3) : "";
    } else if (GUIKeyIs(key, "Visible")) {
        window.visible = state->ToBoolean(3);
    } else if (GUIKeyIs(key, "InputLocked")) {
        window.inputLocked = state->ToBoolean(3);
    } else if (GUIKeyIs(key, "StretchInterior")) {
        window.stretchInterior = state->ToBoolean(3);
    } else if (GUIKeyIs(key, "Width")) {
        // Resize takes both dimensions, so the one not being assigned is passed back as it is.
        window.Resize(state->ToInteger(3), window.height);
    } else if (GUIKeyIs(key, "Height")) {
        window.Resize(window.width, state->ToInteger(3));
    } else if (GUIKeyIs(key, "Data")) {
        window.data = HeldValue(*state);
    } else if (GUIKeyIs(key, "InteriorTexture")) {
        ReadTextureInfo(*state, 3, window.interior);
    } else if (GUIKeyIs(key, "InteriorColor")) {
        // With an alpha of 0 or less Render skips the interior altogether, its picture included.
        window.interiorColor = FourNumbers(*state);
    } else if (GUIKeyIs(key, "BorderColor")) {
        // The same holds for the frame: DrawFrame runs only for an alpha above 0.
        window.borderColor = FourNumbers(*state);
    } else if (GUIKeyIs(key, "OnClose")) {
        window.onClose = HeldValue(*state);
    } else if (GUIKeyIs(key, "OnMouseClick") || GUIKeyIs(key, "OnMouseOver") ||
               GUIKeyIs(key, "OnMouseNotOver") || GUIKeyIs(key, "OnMouseDrag") ||
               GUIKeyIs(key, "OnMouseMove")) {
        // These five handlers are kept in the body control, unlike OnClose, which the window
        // holds. The cast relies on Body() being a GUIWindowBody, and without a body the
        // assignment is silently dropped.
        auto* body = static_cast<GUIWindowBody*>(window.Body());
        if (!body) return 0;
        // The last arm needs no test: the enclosing condition leaves only OnMouseMove.
        CLuaObjectRef& handler = GUIKeyIs(key, "OnMouseClick")     ? body->onMouseClick
                                 : GUIKeyIs(key, "OnMouseOver")    ? body->onBodyMouseOver
                                 : GUIKeyIs(key, "OnMouseNotOver") ? body->onBodyMouseNotOver
                                 : GUIKeyIs(key, "OnMouseDrag")    ? body->onMouseDrag
                                                                   : body->onMouseMove;
        handler = HeldValue(*state);
    } else {
        for (size_t piece = 0; piece < GUIFramePieceCount; ++piece)
            if (GUIKeyIs(key, pieces[piece])) return ReadTextureInfo(*state, 3, window.frame[piece]), 0;
        state->NoMemberError(ClassName, key);
    }
    return 0;
}

float ColourArgument(LuaState& state, int position) {
    return LuaCheckNumber(state, position, position);
}

} // namespace

// Checks the type, then that the window still exists, then the count. The stack also holds the
// window, so Move's 3 arguments are checked as 4 values.
GUIWindow& GUICheckWindowArg(LuaState& state, int count) {
    if (state.Type(1) != gui_class_tags.window) state.SelfTypeError(ClassName);
    GUIWindow& window = LiveWindow(state);
    state.CheckArgCount(count + 1, count);
    return window;
}

// The receiver is a control, and its owning window is what gets closed. A control that no longer
// exists is ignored, where the window methods raise.
int GUICloseOwnerWindow(LuaState* state) {
    GUIControl* control = GUIFindControl(GUIValueId(*state, 1));
    if (control) control->Window().Close(*state);
    return 0;
}

void RegisterGUIWindowClass(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register(ClassName);
    type.get = &WindowGet;
    type.set = &WindowSet;
    // The tag is the class's index counted from LuaTagFirstClass, so index 2 gives
    // LuaTagFirstClass + 2. GUICheckWindowArg compares receivers with it.
    gui_class_tags.window = LuaTagFirstClass + type.index;
}

int LuaGUIManagerCreateWindow(LuaState* state) {
    auto* manager =
        static_cast<GUIManager*>(const_cast<void*>(LuaToEngineValue(*state, 1, gui_class_tags.manager)));
    if (!manager) state->SelfTypeError("GUIManager");
    // 29 arguments plus the manager make 30 values.
    state->CheckArgCount(30, 29);
    // Every argument is tested before anything is built, so a failing call creates nothing.
    for (int position = 1; position <= 7; ++position)
        LuaCheckNumber(*state, position, position);
    // IsTable takes a stack slot while the error takes an argument number, so argument 8 is slot
    // 9. The font below follows the same rule, with slot 25 for argument 24.
    if (!state->IsTable(9)) state->ArgTypeError(8, 8, "Table");
    for (int position = 9; position <= 16; ++position)
        LuaCheckNumber(*state, position, position);
    LuaCheckBoolean(*state, 17, 17);
    LuaCheckBoolean(*state, 18, 18);
    LuaCheckString(*state, 19, 19);
    for (int position = 20; position <= 23; ++position)
        LuaCheckNumber(*state, position, position);
    if (state->Type(25) != gui_class_tags.font) state->ArgTypeError(24, 24, "GUIFont");
    GUIWindowLayout layout;
    // Arguments 25 to 29 are the optional handlers. None is for OnMouseMove, which a script
    // assigns as a member once the window exists.
    layout.onMouseClick = state->GetOptionalFunctionRef(25, 25);
    layout.onMouseOver = state->GetOptionalFunctionRef(26, 26);
    layout.onMouseNotOver = state->GetOptionalFunctionRef(27, 27);
    layout.onMouseDrag = state->GetOptionalFunctionRef(28, 28);
    layout.onClose = state->GetOptionalFunctionRef(29, 29);
    // Slot 9 is the table tested above as argument 8.
    ReadTextureInfo(*state, 9, layout.interior);

    layout.placement = GUICheckPlacement(*state, 7);
    // Arguments 9 to 23 are read a second time from here on, having passed their type checks
    // above.
    layout.interiorColor = {ColourArgument(*state, 9), ColourArgument(*state, 10), ColourArgument(*state, 11),
                            ColourArgument(*state, 12)};
    layout.borderColor = {ColourArgument(*state, 13), ColourArgument(*state, 14), ColourArgument(*state, 15),
                          ColourArgument(*state, 16)};
    layout.titleBar = LuaCheckBoolean(*state, 17, 17);
    layout.closeButton = LuaCheckBoolean(*state, 18, 18);
    layout.text = LuaCheckStdString(*state, 19, 19);
    layout.secondColor = {ColourArgument(*state, 20), ColourArgument(*state, 21), ColourArgument(*state, 22),
                          ColourArgument(*state, 23)};
    layout.font = static_cast<GFont*>(const_cast<void*>(LuaToEngineValue(*state, 25, gui_class_tags.font)));
    // Copied out first, because the call below moves layout and the order in which its arguments
    // are evaluated is not fixed.
    const int32_t depthPos = layout.placement.depthPos;
    // Ownership passes to the manager, and the reference it returns is used only to push the
    // script's value.
    GUIWindow& window =
        manager->RegisterWindow(depthPos, std::make_unique<GUIWindow>(*manager, std::move(layout)));
    window.PushToScript(*state);
    return 1;
}

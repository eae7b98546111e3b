// The script class GUIButton and the window method CreateButton.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_button.h"
#include "gui/gui_control_script.h"
#include "gui/gui_window.h"
#include "script/state.h"

#include <memory>
#include <utility>

namespace {

// Lets scripts create buttons and use their members. Get and Set each try one key against the
// button's own members and return true when they handled it, false otherwise; gui_button_members
// publishes the pair. Some keys work one way only: pictures, InteriorColor and the unit links can
// be written but not read here, while IsButton and SimulateClick can only be read.
// GUIWindowCreateButton reads its arguments into a GUIButtonLook, builds the button from it and
// hands it to the window.
constexpr const char* ClassName = "GUIButton";
constexpr const char* Kind = "Button";

int SimulateClick(LuaState* state) {
    GUIButton& button = GUIMethodSelf<GUIButton>(*state, gui_class_tags.button, ClassName);
    state->CheckArgCount(5, 4);
    // The four arguments are read before the click is made, because the click may run the script's
    // OnPush.
    const int32_t type = LuaCheckInteger(*state, 1, 1);
    const bool outside = LuaCheckBoolean(*state, 2, 2);
    const bool shift = LuaCheckBoolean(*state, 3, 3);
    const bool control = LuaCheckBoolean(*state, 4, 4);
    button.SimulateClick(*state, type, outside, shift, control);
    return 0;
}

bool Get(LuaState& state, GUIControl& control, const char* key) {
    GUIButton& button = GUIMemberControl<GUIButton>(state, control, Kind);
    // The comma operator pushes the value and then yields true for a handled key. The text is the
    // parsed caption, so markup written through Set does not come back.
    if (GUIKeyIs(key, "Text")) return state.PushStdString(button.Caption()), true;
    if (GUIKeyIs(key, "Enabled")) return state.PushBoolean(button.enabled), true;
    if (GUIKeyIs(key, "SticksDown")) return state.PushBoolean(button.sticksDown), true;
    if (GUIKeyIs(key, "StuckDown")) return state.PushBoolean(button.stuckDown), true;
    if (GUIKeyIs(key, "DoFlash")) return state.PushBoolean(button.doFlash), true;
    if (GUIKeyIs(key, "Greyed")) return state.PushNumber(button.greyed), true;
    if (GUIKeyIs(key, "Greened")) return state.PushNumber(button.greened), true;
    // Reads -1 until a script sets a width, meaning the picture's own width.
    if (GUIKeyIs(key, "BackGroundWidth"))
        return state.PushNumber(static_cast<float>(button.backGroundWidth)), true;
    if (GUIKeyIs(key, "BackGroundHeight"))
        return state.PushNumber(static_cast<float>(button.backGroundHeight)), true;
    if (GUIKeyIs(key, "OnPush")) return state.PushObject(button.onPush), true;
    if (GUIKeyIs(key, "IsButton")) return state.PushBoolean(true), true;
    if (GUIKeyIs(key, "SimulateClick")) return state.PushCFunction(&SimulateClick), true;
    return false;
}

bool Set(LuaState& state, GUIControl& control, const char* key) {
    GUIButton& button = GUIMemberControl<GUIButton>(state, control, Kind);
    // Pairs a key with a pointer to the member it fills, so one loop at the end serves all five
    // pictures.
    struct Picture {
        const char* name;
        TextureInfo GUIButton::*member;
    };
    static constexpr Picture Pictures[] = {{"UpTexture", &GUIButton::upTexture},
                                           {"DownTexture", &GUIButton::downTexture},
                                           {"OverTexture", &GUIButton::overTexture},
                                           {"DisabledTexture", &GUIButton::disabledTexture},
                                           {"BackGroundTexture", &GUIButton::backGroundTexture}};
    if (GUIKeyIs(key, "Text")) {
        button.SetCaption(GUIValueText(state));
    } else if (GUIKeyIs(key, "Enabled")) {
        // Stack index 3 holds the value being assigned, here and in the branches below.
        button.enabled = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "SticksDown")) {
        button.sticksDown = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "StuckDown")) {
        button.stuckDown = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "DoFlash")) {
        button.doFlash = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "Greyed")) {
        // Takes a boolean or a number: true gives 1.0, 0.25 stays 0.25, and another type gives 0.
        // Greened below takes numbers only, so true gives 0 there.
        button.greyed = state.IsBoolean(3)  ? (state.ToBoolean(3) ? 1.0f : 0.0f)
                        : state.IsNumber(3) ? state.ToNumber(3)
                                            : 0.0f;
    } else if (GUIKeyIs(key, "Greened")) {
        button.greened = state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
    } else if (GUIKeyIs(key, "BackGroundWidth")) {
        // A negative width brings back the texture's own width; zero counts as a real width.
        button.backGroundWidth = GUIIntegerOrZero(state);
    } else if (GUIKeyIs(key, "BackGroundHeight")) {
        button.backGroundHeight = GUIIntegerOrZero(state);
    } else if (GUIKeyIs(key, "OnPush")) {
        button.onPush = GUIHeldValue(state);
    } else if (GUIKeyIs(key, "InteriorColor")) {
        GUIColor& c = button.interiorColor;
        state.GetFourNumbers(c.r, c.g, c.b, c.a);
    } else if (GUIKeyIs(key, "UnitLinkedTo")) {
        button.unitLinkedTo = GUIIntegerOrZero(state);
    } else if (GUIKeyIs(key, "GreyedPropertyTiedTo")) {
        // While a name is set, RefreshLinks replaces greyed with the linked unit's property.
        // Clearing the name ends that and leaves the last value in place.
        button.greyedPropertyTiedTo = state.ToString(3);
    } else if (GUIKeyIs(key, "GreenedPropertyTiedTo")) {
        button.greenedPropertyTiedTo = state.ToString(3);
    } else {
        // Reached only when no key above matched. The key counts as handled whatever
        // ReadTextureInfo makes of the value.
        for (const Picture& picture : Pictures)
            if (GUIKeyIs(key, picture.name)) return ReadTextureInfo(state, 3, button.*picture.member), true;
        return false;
    }
    return true;
}

} // namespace

const GUIControlMembers gui_button_members = {&Get, &Set};

int GUIWindowCreateButton(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 27);
    // Positions after the window: placement 1 to 7, enabled 8, pictures 9 to 12, interior colour
    // 13 to 16, caption 17, text colour 18 to 21, alignment 22, font 23, handlers 24 to 26, data
    // 27.
    const GUIPlacement at = GUICheckPlacement(*state, 7);
    GUIButtonLook look;
    look.enabled = LuaCheckBoolean(*state, 8, 8);
    // Positions do not count the window, which fills stack index 1, so position 9 is at index 10.
    for (int position = 9; position <= 12; ++position)
        if (!state->IsTable(position + 1)) state->ArgTypeError(position, position, "Table");
    const GUIColor interior = GUICheckColour(*state, 13);
    look.caption = LuaCheckStdString(*state, 17, 17);
    look.textColor = GUICheckColour(*state, 18);
    look.textAlignment = LuaCheckInteger(*state, 22, 22);
    look.font = GUICheckFont(*state, 23);
    look.onPush = state->GetOptionalFunctionRef(24, 24);
    CLuaObjectRef onMouseOver = state->GetOptionalFunctionRef(25, 25);
    CLuaObjectRef onMouseNotOver = state->GetOptionalFunctionRef(26, 26);
    look.interiorColor = interior;
    // These take stack indices, one above the positions checked in the loop.
    ReadTextureInfo(*state, 10, look.up);
    ReadTextureInfo(*state, 11, look.down);
    ReadTextureInfo(*state, 12, look.over);
    ReadTextureInfo(*state, 13, look.disabled);
    auto button = std::make_unique<GUIButton>(window, at.horizontalAlign, at.verticalAlign, at.depthPos,
                                              at.width, at.height, at.x, at.y, std::move(look));
    // The hover handlers are not part of the look, so they are set once the button exists.
    button->onMouseOver = std::move(onMouseOver);
    button->onMouseNotOver = std::move(onMouseNotOver);
    // Index 28 is position 27; a nil there leaves data as built.
    if (!state->IsNil(28)) button->data = state->MakeRef(28);
    return GUIAddControlAndPush(*state, window, std::move(button));
}

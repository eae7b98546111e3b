// The script class GUIDropBox and the window method CreateDropBox.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_control_script.h"
#include "gui/gui_drop_box.h"
#include "gui/gui_list.h"
#include "gui/gui_window.h"
#include "script/state.h"

#include <string>

namespace {

// Lets scripts create a drop box and read or write its members. Get and Set, paired in
// gui_drop_box_members, first turn the control into a GUIDropBox. The enabled flag and the height
// in lines live on the box itself, while the selection, the entries and the selection handler
// belong to the drop-down list, which is looked up anew for each access and may be gone.
constexpr const char* Kind = "DropBox";

bool Get(LuaState& state, GUIControl& control, const char* key) {
    GUIDropBox& box = GUIMemberControl<GUIDropBox>(state, control, Kind);
    if (GUIKeyIs(key, "Enabled")) return state.PushBoolean(box.enabled), true;
    if (GUIPushListMethod(state, key, true)) return true;
    if (GUIKeyIs(key, "SelectedEntry")) {
        // With the drop-down destroyed or nothing selected, the script reads an empty string.
        const GUIList* dropDown = box.DropDown();
        const GUIListEntry* entry = dropDown ? dropDown->SelectedEntry() : nullptr;
        return state.PushStdString(entry ? entry->text : std::string()), true;
    }
    if (GUIKeyIs(key, "Item")) return GUIPushListEntries(state, box.DropDownId()), true;
    if (GUIKeyIs(key, "HeightInLines")) return state.PushNumber(static_cast<float>(box.heightInLines)), true;
    return false;
}

bool Set(LuaState& state, GUIControl& control, const char* key) {
    GUIDropBox& box = GUIMemberControl<GUIDropBox>(state, control, Kind);
    GUIList* dropDown = box.DropDown();
    if (GUIKeyIs(key, "Enabled")) {
        box.enabled = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "SelectedEntry")) {
        // Without a drop-down the write is dropped, yet Set still returns true, as for any key it
        // knows.
        if (dropDown) dropDown->SelectText(GUIValueText(state));
    } else if (GUIKeyIs(key, "HeightInLines")) {
        box.heightInLines = GUIIntegerOrZero(state);
    } else if (GUIKeyIs(key, "OnSelectionChanged")) {
        if (dropDown) dropDown->onSelectionChanged = GUIHeldValue(state);
    } else {
        return false;
    }
    return true;
}

} // namespace

const GUIControlMembers gui_drop_box_members = {&Get, &Set};

int GUIWindowCreateDropBox(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 23);
    const GUIPlacement at = GUICheckPlacement(*state, 6);
    GUIDropBoxLook look;
    // Each colour takes four argument positions, so the four of them fill 7 to 22 and the font
    // follows at 23.
    look.backgroundColor = GUICheckColour(*state, 7);
    look.borderColor = GUICheckColour(*state, 11);
    look.arrowTint = GUICheckColour(*state, 15);
    look.textColor = GUICheckColour(*state, 19);
    look.font = GUICheckFont(*state, 23);
    GUIDropBox::Create(window, at.horizontalAlign, at.verticalAlign, at.depthPos, at.width, at.x, at.y, look)
        .PushToScript(*state);
    return 1;
}

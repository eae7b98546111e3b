// The script classes GUIList and GUIList_Entries, the list methods that drop boxes share, and the window
// method CreateList.
#include "bindings/script_binding_helpers.h"
#include "gui/gui_control_script.h"
#include "gui/gui_drop_box.h"
#include "gui/gui_list.h"
#include "gui/gui_manager.h"
#include "gui/gui_window.h"
#include "raster/raster_state.h"
#include "script/state.h"
#include "script/table.h"

#include <memory>
#include <string>
#include <utility>

namespace {

// Lets scripts build, read and change list boxes, directly or through the drop box that uses one
// as its drop-down. The work is done by plain functions that take a GUIList; two templates wrap
// each of them as a Lua function and differ only in how they find the list from the script's first
// argument. One table pairs those wrappers under the method names, and member reads search it
// before the properties. The value behind Entry holds just the list's ID, so the list is looked up
// again at each access.
constexpr const char* Kind = "List";

// The list itself is argument 1, so the text is argument 2 and the optional value argument 3.
int AddEntry(LuaState& state, GUIList& list) {
    state.CheckArgCount2(2, 1, 3, 2);
    const std::string text = LuaCheckStdString(state, 1, 1);
    // The frame count is tested first so that slot 3 is read only when it was passed; a missing
    // value and an explicit nil both become an empty reference.
    list.AddEntry(text, state.FrameCount() == 3 && !state.IsNil(3) ? state.MakeRef(3) : CLuaObjectRef());
    return 0;
}

int RemoveEntry(LuaState& state, GUIList& list) {
    state.CheckArgCount(2, 1);
    list.RemoveEntry(LuaCheckInteger(state, 1, 1));
    return 0;
}

int Clear(LuaState& state, GUIList& list) {
    state.CheckArgCount(1, 0);
    list.Clear();
    return 0;
}

int Sort(LuaState& state, GUIList& list) {
    state.CheckArgCount(1, 0);
    list.Sort();
    return 0;
}

int FillFromFileSearch(LuaState& state, GUIList& list) {
    state.CheckArgCount(2, 1);
    list.FillFromFileSearch(LuaCheckStdString(state, 1, 1));
    return 0;
}

// One entry per display mode, by height then width, each with a table {Width, Height}; the current
// screen size selects its own ordinal among the modes.
int FillFromResolutions(LuaState& state, GUIList& list) {
    state.CheckArgCount(1, 0);
    // Without a raster there are no modes to read, so the list stays as it is.
    if (!raster.exists()) return 0;
    const GUIRenderList& screen = list.Manager().RenderList();
    int32_t ordinal = 0;
    for (const auto& [key, mode] : Raster().displayModes) {
        const auto w = static_cast<int32_t>(mode.Width), h = static_cast<int32_t>(mode.Height);
        // One guard per pass keeps the mode tables from piling up on the script stack; the entry
        // holds its table through the reference made below.
        LuaStackGuard guard(state);
        LuaTableBuilder builder;
        state.PushNewTable(builder);
        LuaSetFieldInt(builder, "Width", w);
        LuaSetFieldInt(builder, "Height", h);
        list.AddEntry(std::to_string(w) + "x" + std::to_string(h), state.MakeRef(-1));
        // If the third mode is the current size, selected becomes 2. When several modes share that
        // size the last one wins, and when none matches the selection keeps its old index.
        if (w == screen.ScreenWidth() && h == screen.ScreenHeight()) list.selected = ordinal;
        ++ordinal;
    }
    return 0;
}

int GetSelectedEntry(LuaState& state, GUIList& list) {
    state.CheckArgCount(1, 0);
    const GUIListEntry* entry = list.SelectedEntry();
    // Both paths return two results, so a script can unpack text and value without first asking
    // whether anything is selected.
    if (!entry) return state.PushString(""), state.PushNil(), 2;
    state.PushStdString(entry->text);
    state.PushObject(entry->value);
    return 2;
}

int SimulateScroll(LuaState& state, GUIList& list) {
    state.CheckArgCount(2, 1);
    list.SimulateScroll(state, LuaCheckInteger(state, 1, 1));
    return 0;
}

using ListMethod = int (*)(LuaState&, GUIList&);

// Lua takes a bare function pointer, so the method is a template argument and each one gets its
// own wrapper.
template <ListMethod Method> int OnList(LuaState* state) {
    return Method(*state, GUIMethodSelf<GUIList>(*state, gui_class_tags.list, "GUIList"));
}

// A drop box whose drop-down is gone has nothing to act on.
template <ListMethod Method> int OnDropBox(LuaState* state) {
    GUIList* dropDown = GUIMethodSelf<GUIDropBox>(*state, gui_class_tags.dropBox, "GUIDropBox").DropDown();
    return dropDown ? Method(*state, *dropDown) : 0;
}

// A null onDropBox marks a method that drop boxes do not share.
struct ListMethodEntry {
    const char* name;
    LuaCFunction onList;
    LuaCFunction onDropBox;
};

template <ListMethod Method> constexpr ListMethodEntry Both(const char* name) {
    return {name, &OnList<Method>, &OnDropBox<Method>};
}

// Clear is the one entry without a drop box form; looking it up for a drop box fails like an
// unknown name.
constexpr ListMethodEntry Methods[] = {
    Both<&AddEntry>("AddEntry"),
    Both<&RemoveEntry>("RemoveEntry"),
    {"Clear", &OnList<&Clear>, nullptr},
    Both<&Sort>("Sort"),
    Both<&FillFromFileSearch>("FillFromFileSearch"),
    Both<&FillFromResolutions>("FillFromResolutions"),
    Both<&GetSelectedEntry>("GetSelectedEntry"),
    Both<&SimulateScroll>("SimulateScroll"),
};

// True means that one value was pushed for the key, false that nothing was pushed.
bool Get(LuaState& state, GUIControl& control, const char* key) {
    GUIList& list = GUIMemberControl<GUIList>(state, control, Kind);
    if (GUIPushListMethod(state, key, false)) return true;
    if (GUIKeyIs(key, "SelectedEntry")) {
        const GUIListEntry* entry = list.SelectedEntry();
        return state.PushStdString(entry ? entry->text : std::string()), true;
    }
    // This is the raw index counted from 0, while Entry counts from 1: index 2 is Entry[3].
    if (GUIKeyIs(key, "SelectedEntryIndex")) return state.PushNumber(static_cast<float>(list.selected)), true;
    if (GUIKeyIs(key, "Entry")) return GUIPushListEntries(state, list.Id()), true;
    if (GUIKeyIs(key, "HeightInLines")) return state.PushNumber(static_cast<float>(list.visibleLines)), true;
    if (GUIKeyIs(key, "OnSelectionChanged")) return state.PushObject(list.onSelectionChanged), true;
    return false;
}

bool Set(LuaState& state, GUIControl& control, const char* key) {
    GUIList& list = GUIMemberControl<GUIList>(state, control, Kind);
    if (GUIKeyIs(key, "SelectedEntry")) {
        // A value that is not a string is ignored, though the key still counts as handled. Text
        // that no entry has selects nothing new.
        if (state.IsString(3)) list.SelectText(state.ToString(3));
    } else if (GUIKeyIs(key, "HeightInLines")) {
        list.SetHeightInLines(GUIIntegerOrZero(state));
    } else if (GUIKeyIs(key, "OnSelectionChanged")) {
        list.onSelectionChanged = GUIHeldValue(state);
    } else {
        return false;
    }
    return true;
}

} // namespace

const GUIControlMembers gui_list_members = {&Get, &Set};

bool GUIPushListMethod(LuaState& state, const char* key, bool forDropBox) {
    for (const ListMethodEntry& method : Methods) {
        const LuaCFunction function = forDropBox ? method.onDropBox : method.onList;
        if (function && GUIKeyIs(key, method.name)) return state.PushCFunction(function), true;
    }
    return false;
}

void GUIPushListEntries(LuaState& state, uint32_t listId) {
    // A tag and an ID instead of a pointer, so a script may keep the value after the list is gone.
    state.Push(LuaValue{gui_class_tags.listEntries, listId});
}

int GUIListEntriesGet(LuaState* state) {
    // The cast gives null both for an ID that finds no control and for a control that is not a
    // list.
    auto* list = dynamic_cast<GUIList*>(GUIFindControl(GUIValueId(*state, 1)));
    if (!list) state->RaiseError("Attempt to access List that no longer exists");
    if (state->IsNumber(2)) {
        const float n = state->ToNumber(2);
        // Written as a negated range so that NaN also ends in nil, and tested before the cast to
        // an index. With three entries 2.7 reads the second one, while 0.5 and 3.5 give nil.
        if (!(n >= 1.0f && n <= static_cast<float>(list->Count()))) return state->PushNil(), 1;
        return state->PushStdString(list->Entries()[static_cast<size_t>(n) - 1].text), 1;
    }
    if (GUIKeyIs(GUIMemberKey(*state), "last"))
        return state->PushNumber(static_cast<float>(list->Count())), 1;
    return state->PushNil(), 1;
}

int GUIWindowCreateList(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 24);
    const GUIPlacement at = GUICheckPlacement(*state, 7);
    // The four colours start at slots 8, 12, 16 and 20, four slots apart, and the font comes last
    // at 24. The list is built only after these checks, so a rejected argument leaves no control
    // behind.
    GUIListLook look;
    look.backgroundColor = GUICheckColour(*state, 8);
    look.borderColor = GUICheckColour(*state, 12);
    look.scrollBarTint = GUICheckColour(*state, 16);
    look.textColor = GUICheckColour(*state, 20);
    look.font = GUICheckFont(*state, 24);
    return GUIAddControlAndPush(*state, window,
                                std::make_unique<GUIList>(window, at.horizontalAlign, at.verticalAlign,
                                                          at.depthPos, at.width, at.height, at.x, at.y,
                                                          look));
}

// GUIList: the scrolling list box: a column of one-line entries, one of them selected, each carrying a
// script value beside its text, with a vertical scroll bar shown while there are more entries than
// lines. It reports selection changes through OnSelectionChanged and answers the Up and Down keys.
// A drop box uses a hidden list as its drop-down; such a list knows its drop box by ID, hides itself
// when it loses the focus and gives the focus back on a choice or on Enter.
//
// The selection is only an index: removing, sorting or filling entries never moves it, so it may
// name another entry or none afterwards.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_render_list.h"
#include "gui/gui_scroll_bar.h"
#include "gui/gui_span_markup.h"

#include <cstdint>
#include <string>
#include <vector>

class GFont;

// What CreateList (or a drop box) gives a list beside its placement.
struct GUIListLook {
    GUIColor backgroundColor;
    GUIColor borderColor;
    GUIColor scrollBarTint;
    GUIColor textColor;
    GFont* font = nullptr;
};

class GUIList : public GUIControl {
public:
    // Fits the height to whole rows when the font has a line height.
    GUIList(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
            int32_t width, int32_t height, int32_t x, int32_t y, const GUIListLook& look);

    void Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) override;
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    // A list never raises OnMouseOver or OnMouseNotOver: hover only lights its scroll bar.
    void OnMouseOver(LuaState& state, int32_t x, int32_t y) override;
    void OnMouseNotOver(LuaState& state) override;
    void OnMouseDrag(LuaState& state, const GUIMouseMoveEvent& event) override;
    bool OnKeyInput(LuaState& state, int32_t key, bool shift, bool ctrl) override;
    bool CapturesInput() override { return true; }
    void OnLostFocus(LuaState& state) override;
    void PushToScript(LuaState& state) override;

    void AddEntry(const std::string& markedUpText, CLuaObjectRef value);
    // n counted from 1; nothing outside 1 .. count.
    void RemoveEntry(int32_t n);
    void Clear();
    // By display text as byte strings; data and colours move with their entries.
    void Sort();
    // Appends the files the pack-aware search finds for the pattern, named without folder and
    // extension, then sorts all entries.
    void FillFromFileSearch(const std::string& pattern);
    // Moves the selection by n, held to the entries, and raises OnSelectionChanged.
    void SimulateScroll(LuaState& state, int32_t n);
    // Selects the first entry with exactly that display text, without an event; false when none has it.
    bool SelectText(const std::string& text);
    // Rows shown; at least one.
    void SetHeightInLines(int32_t lines);
    // Opens as a drop-down: visible with that many rows (none below 0).
    void ShowLines(int32_t lines);

    const std::vector<GUIListEntry>& Entries() const { return entries_; }
    std::vector<GUIListEntry>& Entries() { return entries_; }
    // The selected entry; null when the index names none.
    const GUIListEntry* SelectedEntry() const;
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    bool ScrollBarShown() const { return scrollBarShown_; }
    const GUIScrollBar& ScrollBar() const { return scrollBar_; }
    int32_t RowStep() const;
    GFont* Font() const { return look_.font; }
    const GUIColor& TextColor() const { return look_.textColor; }

    int32_t selected = 0;
    int32_t firstVisible = 0;
    int32_t visibleLines = 0;
    CLuaObjectRef onSelectionChanged;
    // The drop box this list drops down from; 0 for a plain list.
    uint32_t dropDownOwner = 0;

private:
    // The three fractions the scroll bar is drawn and tested with.
    struct Fractions {
        float visible;
        float scroll;
        float last;
    };
    Fractions ScrollFractions() const;
    int32_t TextRight() const;
    void UpdateScrollBarShown();
    // Raises OnSelectionChanged; false when the list is gone afterwards.
    bool RaiseSelectionChanged(LuaState& state);
    // A drop-down gives the focus back to its drop box and hides itself.
    void ReturnFocus(LuaState& state);

    GUIListLook look_;
    std::vector<GUIListEntry> entries_;
    bool scrollBarShown_ = false;
    GUIScrollBar scrollBar_;
};

// GUIDropBox: the drop-down selector: a one-line box showing the selected entry of a hidden list and a
// down arrow. A click opens that list (the drop-down, a GUIList in the same window) below the box, and
// a choice there closes it again. Scripts fill and read the box like a list: its entry methods act on
// the drop-down.
//
// The box keeps its drop-down by ID and looks it up on every use: a script may close the drop-down
// (from its OnSelectionChanged, say), after which the box simply has none. Destroying the box takes
// the drop-down out of the window with it.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_render_list.h"

#include <cstdint>

class GFont;
class GUIList;

// What CreateDropBox gives a drop box beside its placement.
struct GUIDropBoxLook {
    GUIColor backgroundColor;
    GUIColor borderColor;
    GUIColor arrowTint;
    GUIColor textColor;
    GFont* font = nullptr;
};

class GUIDropBox : public GUIControl {
public:
    // Builds the box and its hidden drop-down, adds both to the window and returns the box.
    static GUIDropBox& Create(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign,
                              int32_t depthPos, int32_t width, int32_t x, int32_t y,
                              const GUIDropBoxLook& look);
    GUIDropBox(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
               int32_t width, int32_t x, int32_t y, const GUIDropBoxLook& look);
    // Takes the drop-down out of the window without its OnClose, when it is still there.
    ~GUIDropBox() override;

    void Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) override;
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    void OnMouseOver(LuaState& state, int32_t x, int32_t y) override;
    void OnMouseNotOver(LuaState& state) override;
    // Follows a timed move, and keeps the drop-down under the box.
    void Update(float dt) override;
    bool CapturesInput() override { return true; }
    void PushToScript(LuaState& state) override;

    // The drop-down; null once something destroyed it.
    GUIList* DropDown() const;
    uint32_t DropDownId() const { return dropDownId_; }
    bool ArrowPressed() const { return arrowPressed_; }

    bool enabled = true;
    int32_t heightInLines = 4;

private:
    void Open(LuaState& state);

    uint32_t dropDownId_ = 0;
    bool arrowPressed_ = false;
    bool arrowHover_ = false;
    GUIDropBoxLook look_;
};

// The drop box: opening its drop-down, drawing, and keeping the drop-down under it.
#include "gui/gui_drop_box.h"

#include "gui/gui_list.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_types.h"
#include "gui/gui_window.h"
#include "raster/g_font.h"
#include "script/state.h"

#include <algorithm>
#include <memory>

namespace {

// The drop-down's DepthPos: above the window's usual controls.
constexpr int32_t DropDownDepthPos = 9;
// Shared by the hover test and the drawing, so the area that lights up is the area where the arrow
// is drawn.
constexpr int32_t ArrowWidth = 15;

// Left edge of the arrow's picture in the scroll bar texture; pressed wins over hover.
float ArrowColumn(bool pressed, bool hover) {
    return pressed ? 32.0f : hover ? 16.0f : 0.0f;
}

int32_t LineHeight(const GUIDropBoxLook& look) {
    return look.font ? look.font->lineHeight : 0;
}

} // namespace

// The height comes from the font: a line height of 16 gives 24, with 4 pixels above and below the
// text. Without a font it is 8.
GUIDropBox::GUIDropBox(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos, int32_t w,
                       int32_t px, int32_t py, const GUIDropBoxLook& look)
    : GUIControl(window, horizontal, vertical, depthPos, w, LineHeight(look) + 8, px, py), look_(look) {}

// The box is added first because the drop-down needs its ID and its clamped position and size. The
// window owns both controls, and the box keeps only the drop-down's ID.
GUIDropBox& GUIDropBox::Create(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos,
                               int32_t w, int32_t px, int32_t py, const GUIDropBoxLook& look) {
    auto& box = static_cast<GUIDropBox&>(window.AddControl(
        std::make_unique<GUIDropBox>(window, horizontal, vertical, depthPos, w, px, py, look)));
    const GUIListLook listLook{look.backgroundColor, look.borderColor, look.arrowTint, look.textColor,
                               look.font};
    // Starts right below the box: y 100 and height 24 put it at 124.
    auto dropDown = std::make_unique<GUIList>(window, horizontal, vertical, DropDownDepthPos, box.width,
                                              4 * LineHeight(look) + 4, box.x, box.y + box.height, listLook);
    dropDown->visible = false;
    dropDown->dropDownOwner = box.Id();
    box.dropDownId_ = window.AddControl(std::move(dropDown)).Id();
    return box;
}

GUIDropBox::~GUIDropBox() {
    // Looked up by ID, so a drop-down that is already gone is skipped.
    if (GUIControl* dropDown = DropDown()) Window().DetachControl(*dropDown);
}

// Null when the ID names nothing, a control of another window or one that is not a list, so
// callers must test the result.
GUIList* GUIDropBox::DropDown() const {
    GUIControl* control = Manager().FindControl(dropDownId_);
    return control && &control->Window() == &Window() ? dynamic_cast<GUIList*>(control) : nullptr;
}

void GUIDropBox::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.dropBox, Id()});
}

void GUIDropBox::Update(float dt) {
    // Runs first, so a move that ends in this step is already in x and y when the drop-down is
    // placed.
    GUIControl::Update(dt);
    if (GUIList* dropDown = DropDown()) {
        dropDown->x = x;
        dropDown->y = y + height;
    }
}

void GUIDropBox::OnMouseOver(LuaState& state, int32_t px, int32_t py) {
    // Worked out before the base call, which returns early while the pointer stays over the box,
    // so the hover state still follows it. With width 100 the arrow covers 85 to 99.
    arrowHover_ = px >= width - ArrowWidth && px < width && py >= 0 && py < height;
    GUIControl::OnMouseOver(state, px, py);
}

void GUIDropBox::OnMouseNotOver(LuaState& state) {
    arrowHover_ = false;
    GUIControl::OnMouseNotOver(state);
}

void GUIDropBox::Open(LuaState& state) {
    GUIList* dropDown = DropDown();
    if (!dropDown) return;
    // Shows no more lines than there are entries: a limit of 4 with 2 entries gives 2.
    dropDown->ShowLines(std::min(heightInLines, dropDown->Count()));
    Window().SetFocusControl(state, *dropDown);
}

void GUIDropBox::OnMouseClick(LuaState& state, const GUIMouseEvent& event) {
    // The unsigned casts turn negative coordinates into huge values, so one comparison rejects
    // both sides.
    const bool inside = static_cast<uint32_t>(event.CurX) < static_cast<uint32_t>(width) &&
                        static_cast<uint32_t>(event.CurY) < static_cast<uint32_t>(height);
    if (inside && enabled) {
        // Pressing only lights the arrow; the list opens on a later event such as the release.
        if (event.Type == GUILeftDown) {
            arrowPressed_ = true;
        } else {
            // Focus handlers run in here; they only mark controls closed, so this box outlives them.
            Open(state);
        }
    }
    // Outside the test above, so a release beside the box or on a disabled one also lets the arrow
    // go.
    if (event.Type == GUILeftUp || event.Type == GUILeftDouble) arrowPressed_ = false;
}

void GUIDropBox::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    const auto l = static_cast<float>(left), t = static_cast<float>(top);
    const auto r = static_cast<float>(left + width), b = static_cast<float>(top + height);
    list.AddColoredQuad(l, t, r, b, depth, look_.backgroundColor);
    list.AddOutline(l, t, r, b, depth + 5, look_.borderColor);
    const GUIList* dropDown = DropDown();
    const GUIListEntry* entry = dropDown ? dropDown->SelectedEntry() : nullptr;
    if (entry && !entry->text.empty() && look_.font) {
        // Keeps the text clear of the arrow: at width 100 it has 76 pixels, from 4 to 80, and the
        // arrow starts at 85.
        const int32_t fitting = std::max(look_.font->CountFittingChars(entry->text, 0, width - 24), 0);
        list.AddTextRange(look_.font, entry->text, 0, fitting, l + 4, t + 4, depth + 2, entry->colours,
                          look_.textColor.a);
    }
    // A disabled box keeps its frame and text but shows no arrow.
    if (!enabled) return;
    const float column = ArrowColumn(arrowPressed_, arrowHover_);
    list.AddTexturedQuad(list.DefaultTexture(GUIScrollBarTexture), r - ArrowWidth, t, r, b, depth + 2, column,
                         47.0f, column + 16.0f, 64.0f, look_.arrowTint, false);
}

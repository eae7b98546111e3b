// The list box: entries, drawing, mouse and keys.
#include "gui/gui_list.h"

#include "gui/gui_control_script.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_call.h"
#include "gui/gui_script_types.h"
#include "gui/gui_window.h"
#include "raster/g_font.h"
#include "script/state.h"
#include "stx/find_files.h"
#include "stx/number_cast.h"
#include "stx/pack_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Runs a list box: entries, selection, scrolling, drawing and input. The selection and the first
// visible line are indices from 0, and the entry in a row is firstVisible + row. Input changes the
// selection and then calls the script's handler, which may close the list, so nothing touches the
// list after RaiseSelectionChanged returns false. A list with a dropDownOwner hides when it loses
// the focus and gives the focus back after a click on an entry. Adding and removing entries
// refreshes scrollBarShown_, on which the text width and the hit tests depend.
constexpr int32_t UpArrowKey = 0x10026;
constexpr int32_t DownArrowKey = 0x10028;
constexpr int32_t EnterKey = 13;
// The margin around the rows and the room the scroll bar takes from the text.
constexpr int32_t Margin = 4;
constexpr int32_t ScrollBarRoom = 16;

bool IsLeftUp(int32_t type) {
    return type == GUILeftUp || type == GUILeftDouble;
}

// Byte order, unsigned, a shorter text before a longer one it begins.
bool TextBefore(const GUIListEntry& a, const GUIListEntry& b) {
    const size_t n = std::min(a.text.size(), b.text.size());
    const int order = std::memcmp(a.text.data(), b.text.data(), n);
    return order != 0 ? order < 0 : a.text.size() < b.text.size();
}

// Only the last dot counts: "map.v2.txt" becomes "map.v2", and ".txt" becomes empty.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

GUIList::GUIList(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos, int32_t w,
                 int32_t h, int32_t px, int32_t py, const GUIListLook& look)
    : GUIControl(window, horizontal, vertical, depthPos, w, h, px, py), look_(look) {
    scrollBar_.tint = look.scrollBarTint;
    const int32_t lineHeight = look.font ? look.font->lineHeight : 0;
    if (lineHeight != 0) {
        // The requested height is cut to whole rows before the margins are added: 100 with a line
        // height of 15 gives 100 / 16 = 6 rows and a final height of 6 * 16 + 8 = 104. Without a
        // font the height stays as given.
        visibleLines = height / (lineHeight + 1);
        height = (lineHeight + 1) * visibleLines + 2 * Margin;
    }
}

void GUIList::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.list, Id()});
}

int32_t GUIList::RowStep() const {
    // One pixel separates the rows. Without a font the step is 1, so OnMouseClick can still divide
    // by it.
    return (look_.font ? look_.font->lineHeight : 0) + 1;
}

int32_t GUIList::TextRight() const {
    return width - Margin - (scrollBarShown_ ? ScrollBarRoom : 0);
}

const GUIListEntry* GUIList::SelectedEntry() const {
    // Null when the selection lies outside the entries, as in an empty list. The pointer is good
    // only until the entries change.
    return selected >= 0 && selected < Count() ? &entries_[static_cast<size_t>(selected)] : nullptr;
}

void GUIList::UpdateScrollBarShown() {
    // Compared unsigned, so a negative line count never shows the bar.
    scrollBarShown_ = static_cast<uint32_t>(Count()) > static_cast<uint32_t>(visibleLines);
}

GUIList::Fractions GUIList::ScrollFractions() const {
    const auto count = static_cast<float>(Count());
    const auto hidden = static_cast<float>(static_cast<uint32_t>(Count() - visibleLines));
    // Divides by the entry count, so the list must not be empty; the callers ask only while the
    // scroll bar is shown. With 20 entries, 5 visible lines and the first at 10, the fractions are
    // 0.25, 0.5 and 0.75.
    return {static_cast<float>(visibleLines) / count, static_cast<float>(firstVisible) / count,
            hidden / count};
}

void GUIList::AddEntry(const std::string& markedUpText, CLuaObjectRef value) {
    entries_.emplace_back(GUIFontColour(look_.textColor), markedUpText, std::move(value));
    UpdateScrollBarShown();
}

void GUIList::RemoveEntry(int32_t n) {
    // Entries are numbered from 1 here, so n = 1 erases entries_[0]; a number outside the list is
    // ignored.
    if (n < 1 || n > Count()) return;
    entries_.erase(entries_.begin() + (n - 1));
    UpdateScrollBarShown();
}

void GUIList::Clear() {
    entries_.clear();
    // With no entries, index 0 selects nothing, but the next entry added becomes the selected one.
    selected = 0;
    firstVisible = 0;
    scrollBarShown_ = false;
}

void GUIList::Sort() {
    // Entries with equal texts may change places, and selected keeps its row number instead of
    // following its entry.
    std::sort(entries_.begin(), entries_.end(), TextBefore);
}

void GUIList::FillFromFileSearch(const std::string& pattern) {
    stx::directory_entries found;
    CPackManager::FindFiles(found, pattern);
    // Found files join the entries already present, folders are left out, and then the whole list
    // is sorted.
    for (const stx::directory_entry& entry : found)
        if (!entry.is_folder)
            entries_.emplace_back(GUIFontColour(look_.textColor), WithoutExtension(entry.name),
                                  CLuaObjectRef());
    UpdateScrollBarShown();
    Sort();
}

bool GUIList::SelectText(const std::string& text) {
    // The first of several equal texts wins. Without a match the selection stays, and the handler
    // is not called in either case.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].text == text) {
            selected = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

void GUIList::SetHeightInLines(int32_t lines) {
    visibleLines = std::max(lines, 1);
    height = RowStep() * visibleLines + 2 * Margin;
}

void GUIList::ShowLines(int32_t lines) {
    visible = true;
    // Unlike SetHeightInLines this allows 0 lines, which leaves only the two margins, a height of
    // 8.
    visibleLines = std::max(lines, 0);
    height = RowStep() * visibleLines + 2 * Margin;
}

bool GUIList::RaiseSelectionChanged(LuaState& state) {
    if (onSelectionChanged.IsEmpty()) return true;
    // The handler may close this list (a drop-down, say): that only marks it, and it is looked up
    // again before anything else touches it.
    GUIManager& manager = Manager();
    const uint32_t id = Id();
    // The handler runs from a copy of the reference, so it may set or clear onSelectionChanged
    // while it is running.
    const CLuaObjectRef handler = onSelectionChanged;
    GUICallHandler(state, handler, "OnSelectionChanged", [&] {
        PushToScript(state);
        return 1;
    });
    return manager.FindControl(id) == this;
}

void GUIList::ReturnFocus(LuaState& state) {
    if (dropDownOwner == 0) return;
    GUIManager& manager = Manager();
    const uint32_t id = Id();
    GUIControl* owner = manager.FindControl(dropDownOwner);
    // The owner may have been destroyed or belong to another window; then the focus stays where it
    // is, but the list is still hidden below.
    if (owner && &owner->Window() == &Window()) Window().SetFocusControl(state, *owner);
    // The list is looked up again because it may no longer exist after the focus change.
    if (manager.FindControl(id) == this) visible = false;
}

void GUIList::OnLostFocus(LuaState&) {
    if (dropDownOwner != 0) visible = false;
}

void GUIList::SimulateScroll(LuaState& state, int32_t n) {
    if (entries_.empty()) return;
    // The sum is made in 64 bits so that a large n cannot overflow. With 10 entries, selected 3
    // and n = 20 give 9. The empty list was ruled out above because the upper bound would be -1.
    // The handler is called even when the selection did not move.
    selected = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(selected) + n, 0, Count() - 1));
    RaiseSelectionChanged(state);
}

void GUIList::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    // Each layer has its own depth: background, outline, selection bar, texts and scroll bar go
    // from depth to depth + 4.
    const int32_t right = left + width, bottom = top + height;
    if (look_.backgroundColor.a > 0.0f)
        list.AddColoredQuad(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom), depth, look_.backgroundColor);
    if (look_.borderColor.a > 0.0f)
        list.AddOutline(static_cast<float>(left), static_cast<float>(top),
                        static_cast<float>(scrollBarShown_ ? right - 8 : right),
                        static_cast<float>(bottom - 1), depth + 1, look_.borderColor);
    if (entries_.empty()) return;
    const int32_t step = RowStep();
    const GUIColor& text = look_.textColor;
    if (selected >= firstVisible && selected - firstVisible < visibleLines) {
        // With firstVisible 5, selected 7 and a step of 16, the row starts at top + 4 + 2 * 16.
        // The bar begins one pixel higher and takes the inverse of the text colour at half its
        // alpha, so white text gets a black bar.
        const int32_t rowTop = top + Margin + (selected - firstVisible) * step;
        list.AddColoredQuad(static_cast<float>(left + 1), static_cast<float>(rowTop - 1),
                            static_cast<float>(left + width), static_cast<float>(rowTop + step), depth + 2,
                            {1 - text.r, 1 - text.g, 1 - text.b, text.a / 2});
    }
    if (scrollBarShown_) {
        const Fractions f = ScrollFractions();
        scrollBar_.Draw(list, depth + 4, height, f.visible, f.scroll, f.last, right - 15, top);
    }
    if (!look_.font) return;
    const int32_t textWidth = width - 2 * Margin - (scrollBarShown_ ? ScrollBarRoom : 0);
    for (int32_t row = 0; row < visibleLines; ++row) {
        // A 64-bit sum cannot overflow whatever firstVisible holds. A negative firstVisible leaves
        // rows blank: at -2 the first entry appears in the third row.
        const int64_t index = static_cast<int64_t>(firstVisible) + row;
        if (index < 0) continue;
        if (index >= Count()) break;
        const GUIListEntry& entry = entries_[static_cast<size_t>(index)];
        // Texts are cut, never wrapped.
        const int32_t fitting = std::max(look_.font->CountFittingChars(entry.text, 0, textWidth), 0);
        list.AddTextRange(look_.font, entry.text, 0, fitting, static_cast<float>(left + Margin),
                          static_cast<float>(top + Margin + row * step), depth + 3, entry.colours, text.a);
    }
}

void GUIList::OnMouseClick(LuaState& state, const GUIMouseEvent& event) {
    if (scrollBarShown_) {
        GUIMouseEvent bar = event;
        // Moves x into the scroll bar's own coordinates: in a list 200 wide, a click at 190
        // becomes 6.
        bar.CurX += ScrollBarRoom - width;
        const Fractions f = ScrollFractions();
        const GUIScrollClick click = scrollBar_.Click(bar, height, f.visible, f.scroll, f.last);
        if (click.handled) {
            if (click.upClicked && firstVisible > 0) --firstVisible;
            // Scrolling stops when the last entry reaches the bottom row: 20 entries with 5
            // visible lines end at firstVisible 15.
            if (click.downClicked && firstVisible + visibleLines < Count()) ++firstVisible;
            // A click the bar has handled must not also select the row beside it.
            return;
        }
    }
    const int32_t x = event.CurX, y = event.CurY;
    if (x < Margin || x >= TextRight() || y < Margin || y >= height - Margin) return;
    const int32_t row = (y - Margin) / RowStep();
    const int64_t index = static_cast<int64_t>(firstVisible) + row;
    if (row >= visibleLines || index < 0 || index >= Count()) return;
    const bool down = event.Type == GUILeftDown;
    if (!down && !IsLeftUp(event.Type)) return;
    const bool changed = selected != index;
    selected = static_cast<int32_t>(index);
    // A press calls the handler even on the row already selected, a release only when it lands on
    // another row, so pressing and releasing on one row calls it once. If the handler closed the
    // list, there is no focus to return.
    if ((down || changed) && !RaiseSelectionChanged(state)) return;
    ReturnFocus(state);
}

void GUIList::OnMouseOver(LuaState&, int32_t px, int32_t py) {
    if (!scrollBarShown_) return;
    const Fractions f = ScrollFractions();
    scrollBar_.MouseOver(height, f.last, px + ScrollBarRoom - width, py, f.visible, f.scroll);
}

void GUIList::OnMouseNotOver(LuaState&) {
    scrollBar_.ClearHover();
}

void GUIList::OnMouseDrag(LuaState& state, const GUIMouseMoveEvent& event) {
    if (scrollBarShown_ && scrollBar_.dragging) {
        const float quotient = static_cast<float>(scrollBar_.dragStart + scrollBar_.dragAccumulated) /
                               static_cast<float>(height - 34);
        const float line = static_cast<float>(Count()) * quotient;
        scrollBar_.dragAccumulated += event.CurY - event.LastY;
        const int32_t first = stx::saturate_cast<int32_t>(line);
        // At a height of 34 the division is by zero, and the quotient that is not finite sends the
        // view to the top. The outer max keeps the result at 0 when there are fewer entries than
        // visible lines.
        firstVisible =
            !std::isfinite(quotient) || first < 0 ? 0 : std::max(std::min(first, Count() - visibleLines), 0);
        return;
    }
    const int32_t step = RowStep();
    for (int32_t row = 0; row < visibleLines; ++row) {
        const int64_t index = static_cast<int64_t>(firstVisible) + row;
        if (index < 0) continue;
        if (index >= Count()) break;
        const int32_t rowTop = Margin + row * step;
        if (event.CurX < Margin || event.CurX >= width - Margin || event.CurY < rowTop ||
            event.CurY >= rowTop + step)
            continue;
        // Moving within the selected row does not call the handler again.
        if (selected == index) return;
        selected = static_cast<int32_t>(index);
        RaiseSelectionChanged(state);
        return;
    }
}

bool GUIList::OnKeyInput(LuaState& state, int32_t key, bool, bool) {
    // Enter leaves the selection as it is and does not call the handler; in a drop-down it gives
    // the focus back to an owner in the same window. The key counts as handled in a plain list
    // too.
    if (key == EnterKey) {
        if (dropDownOwner != 0) {
            GUIControl* owner = Manager().FindControl(dropDownOwner);
            if (owner && &owner->Window() == &Window()) Window().SetFocusControl(state, *owner);
        }
        return true;
    }
    if (key != UpArrowKey && key != DownArrowKey) return false;
    if (key == UpArrowKey && selected > 0) {
        --selected;
        // The handler closed the list; the key is done, and scrolling would touch a list that is
        // gone.
        if (!RaiseSelectionChanged(state)) return true;
    }
    if (key == DownArrowKey && selected < Count() - 1) {
        ++selected;
        if (!RaiseSelectionChanged(state)) return true;
    }
    // Scrolls just far enough to show the selection: with 5 visible lines from 0, selecting index
    // 5 moves firstVisible to 1. It reads selected after the handler ran, so a change made there
    // is followed too.
    if (selected < firstVisible)
        firstVisible = selected;
    else if (selected >= firstVisible + visibleLines)
        firstVisible = selected - visibleLines + 1;
    return true;
}

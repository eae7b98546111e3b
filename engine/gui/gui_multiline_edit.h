// GUIMultilineEdit: the multi-line text box: a filled, outlined box that wraps its text into lines,
// shows a fixed number of them with a scroll bar when there are more, and lets the player place a
// caret, select across lines, type, delete and use the clipboard. Named spans of its markup are links
// that raise OnSpanClick; scripts add text at the end (a chat or a log) and scroll the view.
//
// Design: the lines are records of code-point indices into the text (start, end, length) plus the byte
// where each starts. They always cover the text as the last layout left it; a layout from line L keeps
// the lines before L and walks on from L's start, so appending a line or typing near the end costs the
// length of the lines laid out again, never the whole text. Every code point lies on exactly one line
// or is the line feed or break space between two lines; the caret may stand at a line's start, so
// every index 0 .. length has a line.
#pragma once

#include "gui/gui_render_list.h"
#include "gui/gui_scroll_bar.h"
#include "gui/gui_span_markup.h"
#include "gui/gui_text_entry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GFont;

// What CreateMultilineEdit gives the control beside its placement.
struct GUIMultilineEditLook {
    int32_t visibleLines = 1;
    GUIColor backgroundColor;
    GUIColor outlineColor;
    GUIColor scrollBarTint;
    GUIColor textColor;
    GFont* font = nullptr;
};

struct GUIEditLine {
    int32_t start = 0;
    int32_t end = 0; // just past the last character: the index of the character that broke the line
    int32_t length = 0;
    size_t startByte = 0;
};

class GUIMultilineEdit : public GUITextEntry {
public:
    GUIMultilineEdit(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
                     int32_t width, int32_t x, int32_t y, const GUIMultilineEditLook& look,
                     const std::string& markedUpText);

    void Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) override;
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    void OnMouseOver(LuaState& state, int32_t x, int32_t y) override;
    void OnMouseNotOver(LuaState& state) override;
    void OnMouseDrag(LuaState& state, const GUIMouseMoveEvent& event) override;
    void PushToScript(LuaState& state) override;

    // Lays the marked-up text out anew: all lines from line 0, the caret and the anchor at 0.
    void SetText(const std::string& markedUp);
    // Lays the marked-up text out after the existing text, its colours and names after the existing
    // ones; only the last line and the new ones are laid out again. The caret, selection and view stay.
    void AppendText(const std::string& markedUp);
    // Top line = line count x fraction, held to 0 .. line count - visible lines.
    void ScrollView(float fraction);
    // From a pixel height: as many whole lines as fit (at least one), the height fitted to them.
    void SetHeight(int32_t pixels);
    const std::vector<GUIEditLine>& Lines() const { return lines_; }
    int32_t CaretLine() const { return caretLine_; }
    // Held to 0 .. length.
    void SetAnchor(int32_t anchor);
    int32_t TopLine() const { return topLine_; }
    int32_t VisibleLines() const { return visibleLines_; }
    // The line that holds the index: the one with start < index <= end, else the one starting there.
    int32_t LineOf(int32_t index) const;

    GUIColor backgroundColor;
    GUIColor outlineColor;
    GUIColor textColor;
    CLuaObjectRef onSpanClick;

private:
    struct Fractions {
        float visible;
        float scroll;
        float last;
    };
    Fractions ScrollFractions() const;
    int32_t LineCount() const { return static_cast<int32_t>(lines_.size()); }
    int32_t RowStep() const;
    std::string_view LineText(int32_t line) const;
    size_t ByteOf(int32_t index) const override;
    bool IsMoveKey(int32_t key) const override;
    // The caret moves and Enter, which types a line feed.
    void OnOtherKey(LuaState& state, int32_t key, bool shift) override;
    // Scrolls the caret's line into view.
    void ScrollToCaret() override;
    void CaretPlaced() override { caretLine_ = LineOf(caret_); }
    // Lays the lines out again from line `from` to the end of the text.
    void LayOut(int32_t from);
    // The first line an edit at the index can change: a line's walk may reach up to the start of the
    // line after next, where a space typed at a line's very start can end it later, so two lines back.
    int32_t FirstLineChangedAt(int32_t index) const override;
    // Lays the lines out again from the first changed one and finds the caret's line in them.
    void TextEdited(int32_t firstChangedLine) override;
    void MoveLeft();
    void MoveRight();
    // To the line above (-1) or below (+1), at the character under the caret's pixel position.
    void MoveVertically(int32_t direction);
    int32_t CharacterIndexAt(int32_t x, int32_t y) const;
    void RaiseSpanClick(LuaState& state, const GUIMouseEvent& event, int32_t index);

    GFont& font_;
    GUIColorMap colours_;
    GUINamedSpans spans_;
    GUIScrollBar scrollBar_;
    std::vector<GUIEditLine> lines_{GUIEditLine{}};
    int32_t caretLine_ = 0;
    int32_t topLine_ = 0;
    int32_t visibleLines_ = 1;
};

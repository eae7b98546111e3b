// GUIEdit: the single-line text field: a filled, outlined box with one line of text in one font, a
// blinking caret, a selection drawn in inverted colours, a view that scrolls sideways to keep the caret
// in sight, optional masking (one "*" per character, for passwords) and cut, copy and paste. A script
// function OnKeyPressed sees every key first and can swallow it.
//
// The text is UTF-8 and every position (caret, selection anchor, first visible) counts code points; the
// caret and the anchor always lie in 0 .. length after any operation.
#pragma once

#include "gui/gui_render_list.h"
#include "gui/gui_span_markup.h"
#include "gui/gui_text_entry.h"

#include <cstdint>
#include <string>

class GFont;

// What CreateEdit gives an edit beside its placement.
struct GUIEditLook {
    GUIColor backgroundColor;
    GUIColor outlineColor;
    GUIColor textColor;
    GFont* font = nullptr;
};

class GUIEdit : public GUITextEntry {
public:
    // The height is the font's line height + 8; the text is laid out at once.
    GUIEdit(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
            int32_t width, int32_t x, int32_t y, const GUIEditLook& look, const std::string& markedUpText);

    void Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) override;
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    void OnMouseDrag(LuaState& state, const GUIMouseMoveEvent& event) override;
    // Always takes the key.
    bool OnKeyInput(LuaState& state, int32_t key, bool shift, bool ctrl) override;
    void PushToScript(LuaState& state) override;

    // Lays the marked-up text out anew in the text colour; the caret goes to 0 and the selection away.
    void SetText(const std::string& markedUp);
    // Appends plain text: no markup, no colours; the caret and the view stay.
    void AppendText(const std::string& text);
    const std::string& Text() const { return text_; }
    int32_t Length() const { return length_; }
    // Held to 0 .. length (-1 and below give 0), the view scrolled to it; the anchor is left alone.
    void SetCaret(int32_t caret);
    int32_t Caret() const { return caret_; }
    int32_t Anchor() const { return anchor_; }
    void SetAnchor(int32_t anchor) { anchor_ = anchor; }
    int32_t FirstVisible() const { return firstVisible_; }

    GUIColor backgroundColor;
    GUIColor outlineColor;
    GUIColor textColor;
    bool inputLocked = false;
    bool masked = false;

private:
    // The text as drawn and measured: the text, or one "*" per code point while masked.
    const std::string& Shown();
    int32_t TextWidth() const { return width - 8; }
    void ScrollToCaret();
    bool HasSelection() const { return caret_ != anchor_; }
    // Erases the code points between caret and anchor; the caret goes to the lower end.
    void EraseSelection();
    void Erase(int32_t from, int32_t count);
    void InsertCharacter(LuaState& state, uint32_t codePoint);
    // Replaces the selection, if any, with `count` code points of UTF-8 and puts the caret after them.
    void Insert(const std::string& utf8, int32_t count);
    void Backspace();
    void Delete();
    void Copy();
    void Paste(LuaState& state);
    int32_t CharacterIndexAt(int32_t x, int32_t y);

    GFont& font_;
    std::string text_;
    GUIColorMap colours_;
    GUINamedSpans spans_;
    int32_t length_ = 0;
    std::string maskedText_;
    int32_t caret_ = 0;
    int32_t anchor_ = 0;
    int32_t firstVisible_ = 0;
    // The selected text's one colour, kept so drawing builds no map per frame.
    GUIColorMap inverseColours_;
};

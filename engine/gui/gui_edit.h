// GUIEdit: the single-line text field: a filled, outlined box with one line of text in one font, a
// blinking caret, a selection drawn in inverted colours, a view that scrolls sideways to keep the caret
// in sight, optional masking (one "*" per character, for passwords) and cut, copy and paste. A script
// function OnKeyPressed sees every key first and can swallow it.
//
// The first visible position counts code points, as the caret and the anchor do.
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
    void PushToScript(LuaState& state) override;

    // Lays the marked-up text out anew in the text colour; the caret goes to 0 and the selection away.
    void SetText(const std::string& markedUp);
    // Appends plain text: no markup, no colours; the caret and the view stay.
    void AppendText(const std::string& text);
    void SetAnchor(int32_t anchor) { anchor_ = anchor; }
    int32_t FirstVisible() const { return firstVisible_; }

    GUIColor backgroundColor;
    GUIColor outlineColor;
    GUIColor textColor;
    bool masked = false;

private:
    // The text as drawn and measured: the text, or one "*" per code point while masked.
    const std::string& Shown();
    int32_t TextWidth() const { return width - 8; }
    size_t ByteOf(int32_t index) const override;
    bool IsMoveKey(int32_t key) const override;
    void OnOtherKey(LuaState& state, int32_t key, bool shift) override;
    void ScrollToCaret() override;
    // The view follows the caret even when nothing was pasted.
    void NothingPasted() override { ScrollToCaret(); }
    bool HidesText() const override { return masked; }
    int32_t CharacterIndexAt(int32_t x, int32_t y);

    GFont& font_;
    GUIColorMap colours_;
    GUINamedSpans spans_;
    std::string maskedText_;
    int32_t firstVisible_ = 0;
};

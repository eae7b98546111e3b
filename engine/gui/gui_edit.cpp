// The single-line edit: caret, selection, keys, clipboard, mouse and drawing.
#include "gui/gui_edit.h"

#include "gui/gui_control_script.h"
#include "gui/gui_edit_text.h"
#include "gui/gui_script_call.h"
#include "gui/key_names.h"
#include "raster/g_font.h"
#include "script/state.h"
#include "stx/utf8.h"

#include <algorithm>
#include <cmath>

namespace {

// The text sits 4 pixels inside the box on every side.
constexpr int32_t Inset = 4;
constexpr GUIColor SelectionColour{0.0f, 0.0f, 0.25f, 1.0f};

size_t ByteOf(const std::string& text, int32_t index) {
    return static_cast<size_t>(stx::utf8_skip(text, text.data(), static_cast<uint32_t>(std::max(index, 0))) -
                               text.data());
}

} // namespace

GUIEdit::GUIEdit(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos, int32_t w,
                 int32_t px, int32_t py, const GUIEditLook& look, const std::string& markedUpText)
    : GUITextEntry(window, horizontal, vertical, depthPos, w, look.font->lineHeight + 2 * Inset, px, py),
      backgroundColor(look.backgroundColor), outlineColor(look.outlineColor), textColor(look.textColor),
      font_(*look.font) {
    SetText(markedUpText);
}

void GUIEdit::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.edit, Id()});
}

void GUIEdit::SetText(const std::string& markedUp) {
    text_.clear();
    colours_.clear();
    spans_.clear();
    ParseSpanMarkup(GUIValidUtf8(markedUp), GUIFontColour(textColor), text_, colours_, spans_);
    length_ = static_cast<int32_t>(stx::utf8_length(text_));
    caret_ = std::min(caret_, length_);
    SetCaret(0);
    anchor_ = caret_;
}

void GUIEdit::AppendText(const std::string& text) {
    const std::string valid = GUIValidUtf8(text);
    text_ += valid;
    length_ += static_cast<int32_t>(stx::utf8_length(valid));
}

const std::string& GUIEdit::Shown() {
    if (!masked) return text_;
    maskedText_.assign(static_cast<size_t>(length_), '*');
    return maskedText_;
}

void GUIEdit::SetCaret(int32_t caret) {
    if (caret != caret_) caret_ = caret < 0 ? 0 : std::min(caret, length_);
    ScrollToCaret();
}

void GUIEdit::ScrollToCaret() {
    if (firstVisible_ > caret_) {
        firstVisible_ = caret_;
        return;
    }
    const std::string& shown = Shown();
    const int32_t fitting = font_.CountFittingChars(shown, firstVisible_, TextWidth());
    if (firstVisible_ + fitting < caret_ - 1)
        firstVisible_ = font_.FitBackward(shown, std::max(caret_ - 1, 0), TextWidth());
}

void GUIEdit::Erase(int32_t from, int32_t count) {
    const size_t first = ByteOf(text_, from);
    const size_t last = ByteOf(text_, from + count);
    text_.erase(first, last - first);
    length_ -= count;
}

void GUIEdit::EraseSelection() {
    const int32_t low = std::min(caret_, anchor_), high = std::max(caret_, anchor_);
    Erase(low, high - low);
    caret_ = low;
    ScrollToCaret();
}

void GUIEdit::Insert(const std::string& utf8, int32_t count) {
    if (HasSelection()) EraseSelection();
    text_.insert(ByteOf(text_, caret_), utf8);
    length_ += count;
    SetCaret(caret_ + count);
    anchor_ = caret_;
}

void GUIEdit::InsertCharacter(LuaState& state, uint32_t codePoint) {
    if (!GUIEditKeyFilter(state, *this, onKeyPressed, static_cast<int32_t>(codePoint))) return;
    Insert(stx::utf8_encode(codePoint), 1);
}

void GUIEdit::Backspace() {
    if (HasSelection()) {
        EraseSelection();
    } else if (caret_ > 0) {
        Erase(caret_ - 1, 1);
        SetCaret(caret_ - 1);
    }
    anchor_ = caret_;
}

void GUIEdit::Delete() {
    if (HasSelection()) {
        EraseSelection();
    } else if (caret_ < length_) {
        Erase(caret_, 1);
        ScrollToCaret();
    }
    anchor_ = caret_;
}

void GUIEdit::Copy() {
    if (masked || !HasSelection()) return;
    const int32_t low = std::min(caret_, anchor_), high = std::max(caret_, anchor_);
    const size_t first = ByteOf(text_, low);
    GUICopyToClipboard(text_.substr(first, ByteOf(text_, high) - first));
}

void GUIEdit::Paste(LuaState& state) {
    std::string pasted;
    if (!GUIReadClipboard(pasted)) return;
    if (HasSelection()) EraseSelection();
    anchor_ = caret_;
    int32_t count = 0;
    const std::string passed = GUIFilterPastedText(state, *this, onKeyPressed, pasted, count);
    // The filter's handlers may have changed the text meanwhile: insert where the caret now stands.
    caret_ = std::clamp(caret_, 0, length_);
    anchor_ = caret_;
    Insert(passed, count);
}

bool GUIEdit::OnKeyInput(LuaState& state, int32_t key, bool shift, bool) {
    const bool moves = key == GUIKeyLeft || key == GUIKeyRight || key == KeyCodeCopy;
    if (inputLocked && !moves) return true;
    blinkPhase_ = 0.0f;
    if (GUIIsTypedCharacter(key)) {
        InsertCharacter(state, static_cast<uint32_t>(key));
        return true;
    }
    if (!GUIEditKeyFilter(state, *this, onKeyPressed, key)) return true;
    // A handler may have changed the text: hold the caret and the anchor inside it again.
    caret_ = std::clamp(caret_, 0, length_);
    anchor_ = std::clamp(anchor_, 0, length_);
    switch (key) {
    case GUIKeyDelete:
        Delete();
        break;
    case GUIKeyBack:
        Backspace();
        break;
    case GUIKeyLeft:
    case GUIKeyRight:
        if (key == GUIKeyLeft && caret_ > 0) caret_ -= 1;
        if (key == GUIKeyRight && caret_ < length_) caret_ += 1;
        if (!shift) anchor_ = caret_;
        ScrollToCaret();
        break;
    case static_cast<int32_t>(KeyCodeCut):
        Copy();
        if (HasSelection()) Delete();
        break;
    case static_cast<int32_t>(KeyCodeCopy):
        Copy();
        break;
    case static_cast<int32_t>(KeyCodePaste):
        Paste(state);
        break;
    default:
        break;
    }
    blinkPhase_ = 0.0f;
    return true;
}

int32_t GUIEdit::CharacterIndexAt(int32_t x, int32_t y) {
    const std::string& shown = Shown();
    const int32_t found = font_.GetCharIndexAtPoint(shown, firstVisible_, x - Inset, y - Inset);
    if (found >= 0) return found;
    if (x <= Inset) return firstVisible_;
    const int32_t fitting = font_.CountFittingChars(shown, firstVisible_, TextWidth());
    const int32_t end = firstVisible_ + fitting;
    return end >= length_ ? length_ : end - 1;
}

void GUIEdit::OnMouseClick(LuaState&, const GUIMouseEvent& event) {
    if (static_cast<uint32_t>(event.CurX) >= static_cast<uint32_t>(width) ||
        static_cast<uint32_t>(event.CurY) >= static_cast<uint32_t>(height))
        return;
    SetCaret(CharacterIndexAt(event.CurX, event.CurY));
    if (!event.ShiftDown && event.Type == GUILeftDown) anchor_ = caret_;
}

void GUIEdit::OnMouseDrag(LuaState&, const GUIMouseMoveEvent& event) {
    SetCaret(CharacterIndexAt(event.CurX, event.CurY));
}

void GUIEdit::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) {
    const auto l = static_cast<float>(left), t = static_cast<float>(top);
    list.AddColoredQuad(l, t, static_cast<float>(left + width), static_cast<float>(top + height), depth,
                        backgroundColor);
    list.AddOutline(l, t, static_cast<float>(left + width), static_cast<float>(top + height), depth + 1,
                    outlineColor);
    const std::string& shown = Shown();
    const int32_t originX = left + Inset, originY = top + Inset;
    const int32_t lineHeight = font_.lineHeight;
    auto position = [&](int32_t index) { return font_.GetCaretPosition(shown, firstVisible_, index); };
    if (focused && blinkPhase_ < 1.0f) {
        const GFontPoint at = position(caret_);
        const auto cx = static_cast<float>(originX + at.x), cy = static_cast<float>(originY + at.y);
        list.AddColoredQuad(cx, cy, cx + 1.0f, cy + static_cast<float>(lineHeight), depth + 2, textColor);
    }
    if (shown.empty()) return;
    const int32_t fitting = font_.CountFittingChars(shown, firstVisible_, TextWidth());
    list.AddTextRange(&font_, shown, firstVisible_, fitting, static_cast<float>(originX),
                      static_cast<float>(originY), depth + 2, colours_, textColor.a);
    const int32_t s = std::max(firstVisible_, std::min(caret_, anchor_));
    const int32_t e = std::min(std::max(caret_, anchor_), firstVisible_ + fitting);
    if (!HasSelection() || s >= e) return;
    const GFontPoint from = position(s), to = position(e);
    list.AddColoredQuad(static_cast<float>(originX + from.x), static_cast<float>(originY + from.y),
                        static_cast<float>(originX + to.x), static_cast<float>(originY + to.y + lineHeight),
                        depth + 1, SelectionColour);
    inverseColours_[0] = {1.0f - textColor.r, 1.0f - textColor.g, 1.0f - textColor.b};
    const size_t first = ByteOf(shown, s);
    list.AddTextPiece(&font_, std::string_view(shown).substr(first, ByteOf(shown, e) - first), 0, e - s,
                      static_cast<float>(originX + from.x), static_cast<float>(originY + from.y), depth + 3,
                      inverseColours_, textColor.a);
}

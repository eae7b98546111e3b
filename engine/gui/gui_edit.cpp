// The single-line edit: its sideways view, caret moves, mouse and drawing.
#include "gui/gui_edit.h"

#include "gui/gui_control_script.h"
#include "gui/gui_edit_text.h"
#include "raster/g_font.h"
#include "script/state.h"
#include "stx/utf8.h"

#include <algorithm>

namespace {

// Runs the single-line edit over UTF-8 text whose caret, anchor and first visible position count
// code points; ByteIn turns such an index into a byte offset, taking a negative one as 0. SetText
// and AppendText repair their input first and keep length_ in step with text_. Measuring, hit
// tests and drawing go through Shown, so a masked edit is laid out by its asterisks. Arrow keys
// move the caret and then scroll the view after it.
size_t ByteIn(const std::string& text, int32_t index) {
    return static_cast<size_t>(stx::utf8_skip(text, text.data(), static_cast<uint32_t>(std::max(index, 0))) -
                               text.data());
}

} // namespace

// The look must carry a font: it is dereferenced here for the height, and the edit keeps a
// reference to it, so the font has to outlive the edit.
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
    // The old caret may lie beyond the new text, so it is brought inside before SetCaret works
    // with it: a caret at 10 becomes 4 for a text of 4 characters, then 0.
    caret_ = std::min(caret_, length_);
    SetCaret(0);
    anchor_ = caret_;
}

void GUIEdit::AppendText(const std::string& text) {
    const std::string valid = GUIValidUtf8(text);
    text_ += valid;
    // The added piece is well-formed by itself, so its code points can be added without counting
    // the whole text again.
    length_ += static_cast<int32_t>(stx::utf8_length(valid));
}

// While masked, every call refills the same member string, and the reference stays tied to it. One
// asterisk per code point keeps indices equal in both texts, which needs length_ to be right.
const std::string& GUIEdit::Shown() {
    if (!masked) return text_;
    maskedText_.assign(static_cast<size_t>(length_), '*');
    return maskedText_;
}

void GUIEdit::ScrollToCaret() {
    if (firstVisible_ > caret_) {
        firstVisible_ = caret_;
        return;
    }
    const std::string& shown = Shown();
    const int32_t fitting = font_.CountFittingChars(shown, firstVisible_, TextWidth());
    // The view moves right only when the caret is more than one position past the fitting text:
    // with 10 characters fitting from 0, a caret at 11 leaves it alone and one at 12 moves it.
    if (firstVisible_ + fitting < caret_ - 1)
        firstVisible_ = font_.FitBackward(shown, std::max(caret_ - 1, 0), TextWidth());
}

size_t GUIEdit::ByteOf(int32_t index) const {
    return ByteIn(text_, index);
}

bool GUIEdit::IsMoveKey(int32_t key) const {
    return key == GUIKeyLeft || key == GUIKeyRight;
}

void GUIEdit::OnOtherKey(LuaState&, int32_t key, bool shift) {
    if (key != GUIKeyLeft && key != GUIKeyRight) return;
    // The caret stops at 0 and at length_, but the anchor and the view are still updated when it
    // could not move.
    if (key == GUIKeyLeft && caret_ > 0) caret_ -= 1;
    if (key == GUIKeyRight && caret_ < length_) caret_ += 1;
    AnchorFollows(shift);
    ScrollToCaret();
}

int32_t GUIEdit::CharacterIndexAt(int32_t x, int32_t y) {
    const std::string& shown = Shown();
    const int32_t found = font_.GetCharIndexAtPoint(shown, firstVisible_, x - Inset, y - Inset);
    if (found >= 0) return found;
    // The point hit no character. Beyond the text the result is the end if the rest of the text
    // fits, otherwise the last fitting character: with 10 fitting from 5, a length of 15 gives 15
    // and a length of 30 gives 14.
    if (x <= Inset) return firstVisible_;
    const int32_t fitting = font_.CountFittingChars(shown, firstVisible_, TextWidth());
    const int32_t end = firstVisible_ + fitting;
    return end >= length_ ? length_ : end - 1;
}

void GUIEdit::OnMouseClick(LuaState&, const GUIMouseEvent& event) {
    // As unsigned numbers, negative coordinates become huge, so one comparison per axis rejects
    // both sides of the box.
    if (static_cast<uint32_t>(event.CurX) >= static_cast<uint32_t>(width) ||
        static_cast<uint32_t>(event.CurY) >= static_cast<uint32_t>(height))
        return;
    SetCaret(CharacterIndexAt(event.CurX, event.CurY));
    // A plain left press starts a new selection here; with Shift the anchor stays, and the
    // selection reaches from it to the click.
    if (!event.ShiftDown && event.Type == GUILeftDown) anchor_ = caret_;
}

void GUIEdit::OnMouseDrag(LuaState&, const GUIMouseMoveEvent& event) {
    // The anchor is left alone, so the selection stretches as the mouse moves; there is no bounds
    // test, as CharacterIndexAt also answers for points outside the text.
    SetCaret(CharacterIndexAt(event.CurX, event.CurY));
}

void GUIEdit::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) {
    DrawBox(list, left, top, depth, backgroundColor, outlineColor);
    const std::string& shown = Shown();
    const int32_t originX = left + Inset, originY = top + Inset;
    const int32_t lineHeight = font_.lineHeight;
    auto position = [&](int32_t index) { return font_.GetCaretPosition(shown, firstVisible_, index); };
    if (focused && blinkPhase_ < 1.0f) {
        const GFontPoint at = position(caret_);
        DrawCaret(list, originX + at.x, originY + at.y, lineHeight, depth, textColor);
    }
    // This comes after the caret, so that an empty field still shows one.
    if (shown.empty()) return;
    const int32_t fitting = font_.CountFittingChars(shown, firstVisible_, TextWidth());
    list.AddTextRange(&font_, shown, firstVisible_, fitting, static_cast<float>(originX),
                      static_cast<float>(originY), depth + 2, colours_, textColor.a);
    // The selection is clipped to the visible characters: with 10 fitting from 5, a selection from
    // 2 to 8 is drawn from 5 to 8, and one from 0 to 3 gives s = 5 and e = 3, so nothing is drawn.
    const int32_t s = std::max(firstVisible_, std::min(caret_, anchor_));
    const int32_t e = std::min(std::max(caret_, anchor_), firstVisible_ + fitting);
    if (!HasSelection() || s >= e) return;
    const GFontPoint from = position(s), to = position(e);
    const size_t first = ByteIn(shown, s);
    DrawSelection(list, font_, std::string_view(shown).substr(first, ByteIn(shown, e) - first), e - s,
                  originX + from.x, originY + from.y, originX + to.x, originY + to.y + lineHeight, depth,
                  textColor);
}

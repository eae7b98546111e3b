// The multi-line edit: line layout, caret lines, keys, clipboard, mouse, links and drawing.
#include "gui/gui_multiline_edit.h"

#include "gui/gui_control_script.h"
#include "gui/gui_edit_text.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_call.h"
#include "raster/g_font.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "stx/utf8.h"

#include <algorithm>
#include <cmath>

namespace {

// Lines wrap 24 pixels short of the width, leaving the scroll bar room.
constexpr int32_t WrapMargin = 24;

} // namespace

// Shows and edits wrapped text. The text is UTF-8, while caret, anchor, colours and spans count
// characters; each line record holds its first character and its first byte, which links the two
// without walking the whole text. A text change lays the lines out again and then finds the
// caret's line anew, since line numbers do not survive it. There is at least one line record, even
// for empty text, and much of the arithmetic relies on that. The look must carry a font, because
// it is dereferenced here.
GUIMultilineEdit::GUIMultilineEdit(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos,
                                   int32_t w, int32_t px, int32_t py, const GUIMultilineEditLook& look,
                                   const std::string& markedUpText)
    : GUITextEntry(window, horizontal, vertical, depthPos, w, 0, px, py),
      backgroundColor(look.backgroundColor), outlineColor(look.outlineColor), textColor(look.textColor),
      font_(*look.font), visibleLines_(look.visibleLines) {
    scrollBar_.tint = look.scrollBarTint;
    // The base class was given a height of 0 because the real one depends on the font: with a line
    // height of 15, four rows take 4 * 16 pixels plus the inset above and below.
    height = RowStep() * visibleLines_ + 2 * Inset;
    SetText(markedUpText);
}

void GUIMultilineEdit::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.multilineEdit, Id()});
}

int32_t GUIMultilineEdit::RowStep() const {
    return font_.lineHeight + 1;
}

// The view points into text_, so it must not be kept across a change of the text. The record's
// length counts characters, hence the walk to find the last byte.
std::string_view GUIMultilineEdit::LineText(int32_t line) const {
    const GUIEditLine& record = lines_[static_cast<size_t>(line)];
    const char* first = text_.data() + record.startByte;
    const char* last = stx::utf8_skip(text_, first, static_cast<uint32_t>(std::max(record.length, 0)));
    return {first, static_cast<size_t>(last - first)};
}

int32_t GUIMultilineEdit::LineOf(int32_t index) const {
    if (index <= 0) return 0;
    if (index >= length_) return LineCount() - 1;
    // The last line that starts before the index: it holds the index unless the index follows its end,
    // where only the line after it, which starts there, can.
    const auto after =
        std::upper_bound(lines_.begin(), lines_.end(), index - 1,
                         [](int32_t value, const GUIEditLine& line) { return value < line.start; });
    const auto line = static_cast<int32_t>(after - lines_.begin()) - 1;
    if (line < 0) return 0;
    if (index <= lines_[static_cast<size_t>(line)].end) return line;
    return std::min(line + 1, LineCount() - 1);
}

size_t GUIMultilineEdit::ByteOf(int32_t index) const {
    index = std::clamp(index, 0, length_);
    const GUIEditLine& line = lines_[static_cast<size_t>(LineOf(index))];
    // The walk starts at the line's own first byte, so its cost depends on the line and not on the
    // length of the text.
    const int32_t skip = std::max(index - line.start, 0);
    return static_cast<size_t>(
        stx::utf8_skip(text_, text_.data() + line.startByte, static_cast<uint32_t>(skip)) - text_.data());
}

void GUIMultilineEdit::LayOut(int32_t from) {
    from = std::clamp(from, 0, LineCount() - 1);
    // Start and byte offset are read before the resize below drops this record. The lines before
    // it stay as they are.
    int32_t start = lines_[static_cast<size_t>(from)].start;
    size_t startByte = lines_[static_cast<size_t>(from)].startByte;
    lines_.resize(static_cast<size_t>(from));
    const int32_t wrapWidth = width - WrapMargin;
    do {
        const GFontLineBreak line = font_.FindEditLineBreakAt(text_, wrapWidth, start, startByte);
        lines_.push_back({start, line.end, line.end - start, startByte});
        // The next line starts where the font says, which may be past a line feed or space that
        // belongs to neither line. Being a do loop, it stores one line even when the text is
        // empty.
        start = line.next;
        startByte = line.nextByte;
    } while (start < length_);
}

int32_t GUIMultilineEdit::FirstLineChangedAt(int32_t index) const {
    return std::max(LineOf(index) - 2, 0);
}

void GUIMultilineEdit::SetText(const std::string& markedUp) {
    text_.clear();
    colours_.clear();
    spans_.clear();
    length_ = ParseSpanMarkup(GUIValidUtf8(markedUp), GUIFontColour(textColor), text_, 0, colours_, spans_);
    // LayOut reads its starting point from an existing record, so one that begins at 0 is put in
    // first.
    lines_.assign(1, GUIEditLine{});
    LayOut(0);
    caret_ = caretLine_ = 0;
    ScrollToCaret();
    AnchorFollows(false);
}

void GUIMultilineEdit::AppendText(const std::string& markedUp) {
    length_ =
        ParseSpanMarkup(GUIValidUtf8(markedUp), GUIFontColour(textColor), text_, length_, colours_, spans_);
    // The lines above the last one are already complete; only the last can grow with the new text.
    LayOut(LineCount() - 1);
    // The view and the caret's index stay; the caret's line is found again in the new layout.
    caretLine_ = LineOf(caret_);
}

void GUIMultilineEdit::ScrollView(float fraction) {
    const float line = static_cast<float>(LineCount()) * fraction;
    // A drag on a very small box can divide by zero, and the result then counts as the top.
    const int32_t top = std::isfinite(line) ? stx::saturate_cast<int32_t>(line) : 0;
    topLine_ = std::min(std::max(top, 0), std::max(LineCount() - visibleLines_, 0));
}

void GUIMultilineEdit::SetHeight(int32_t pixels) {
    // Rounds down to whole rows, at least one. With a row step of 16, 70 pixels inside the insets
    // give 4 rows, and the height shrinks to match.
    visibleLines_ = std::max((pixels - 2 * Inset) / RowStep(), 1);
    height = RowStep() * visibleLines_ + 2 * Inset;
}

void GUIMultilineEdit::SetAnchor(int32_t anchor) {
    anchor_ = std::clamp(anchor, 0, length_);
}

void GUIMultilineEdit::ScrollToCaret() {
    const int32_t limit = std::max(LineCount() - visibleLines_, 0);
    if (caretLine_ < topLine_) {
        topLine_ = std::min(caretLine_, limit);
    } else if (caretLine_ >= topLine_ + visibleLines_) {
        topLine_ = std::min(std::max(caretLine_ - visibleLines_ + 1, 0), limit);
    }
}

// The caller must have set caret_ for the new text already, as the caret's line is derived from it
// here.
void GUIMultilineEdit::TextEdited(int32_t firstChangedLine) {
    LayOut(firstChangedLine);
    caretLine_ = LineOf(caret_);
}

void GUIMultilineEdit::MoveLeft() {
    const GUIEditLine& line = lines_[static_cast<size_t>(caretLine_)];
    if (caret_ > line.start) {
        SetCaret(caret_ - 1);
    } else if (caretLine_ == 0) {
        SetCaret(0);
    } else {
        // Index and line are set together because after a break inside a word the index stays the
        // same and only the line changes; LineOf could not tell the two places apart.
        caret_ = lines_[static_cast<size_t>(caretLine_ - 1)].end;
        caretLine_ -= 1;
        ScrollToCaret();
    }
}

void GUIMultilineEdit::MoveRight() {
    const GUIEditLine& line = lines_[static_cast<size_t>(caretLine_)];
    if (caret_ < line.end) {
        SetCaret(caret_ + 1);
    } else if (caretLine_ == LineCount() - 1) {
        SetCaret(length_);
    } else {
        const GUIEditLine& next = lines_[static_cast<size_t>(caretLine_ + 1)];
        // Past the line feed or break space to the next line's start; after a break inside a word the
        // start is where the caret already stands, so it moves one on.
        caret_ = next.start > caret_ ? next.start : std::min(next.start + 1, next.end);
        caretLine_ += 1;
        ScrollToCaret();
    }
}

void GUIMultilineEdit::MoveVertically(int32_t direction) {
    const int32_t target = caretLine_ + direction;
    if (target < 0 || target >= LineCount()) return;
    const GUIEditLine& from = lines_[static_cast<size_t>(caretLine_)];
    // The column is kept in pixels, not characters: a caret 40 pixels into this line goes to the
    // character at 40 pixels in the other, whatever its number there.
    const int32_t p = font_.GetPrefixWidth(LineText(caretLine_), caret_ - from.start);
    const GUIEditLine& to = lines_[static_cast<size_t>(target)];
    const int32_t k = p < 1 ? 0 : font_.GetCharIndexAt(std::string(LineText(target)), p);
    // A shorter line holds the caret at its end, and a negative answer from the font counts as its
    // start.
    caret_ = std::min(to.start + std::max(k, 0), to.end);
    caretLine_ = target;
    ScrollToCaret();
}

bool GUIMultilineEdit::IsMoveKey(int32_t key) const {
    return key == GUIKeyLeft || key == GUIKeyRight || key == GUIKeyUp || key == GUIKeyDown;
}

// Each arrow moves the caret first and settles the anchor afterwards, passing Shift on so that the
// selection can grow.
void GUIMultilineEdit::OnOtherKey(LuaState& state, int32_t key, bool shift) {
    switch (key) {
    case GUIKeyLeft:
        MoveLeft();
        AnchorFollows(shift);
        break;
    case GUIKeyRight:
        MoveRight();
        AnchorFollows(shift);
        break;
    case GUIKeyUp:
        MoveVertically(-1);
        AnchorFollows(shift);
        break;
    case GUIKeyDown:
        MoveVertically(1);
        AnchorFollows(shift);
        break;
    case GUIKeyEnter:
        InsertCharacter(state, '\n');
        break;
    default:
        break;
    }
}

GUIMultilineEdit::Fractions GUIMultilineEdit::ScrollFractions() const {
    const auto count = static_cast<float>(LineCount());
    return {static_cast<float>(visibleLines_) / count, static_cast<float>(topLine_) / count,
            static_cast<float>(LineCount() - visibleLines_) / count};
}

int32_t GUIMultilineEdit::CharacterIndexAt(int32_t x, int32_t y) const {
    const int32_t step = RowStep();
    const int32_t line = std::clamp((y - Inset) / step + topLine_, 0, LineCount() - 1);
    const GUIEditLine& record = lines_[static_cast<size_t>(line)];
    const int32_t rowTop = (line - topLine_) * step + Inset;
    const int32_t found = font_.GetCharIndexAtPoint(std::string(LineText(line)), 0, x - Inset, y - rowTop);
    if (found >= 0) return record.start + std::min(found, record.length);
    // The point hit no character: at or left of the inset it means the line's start, otherwise its
    // end.
    return x <= Inset ? record.start : record.end;
}

void GUIMultilineEdit::RaiseSpanClick(LuaState& state, const GUIMouseEvent& event, int32_t index) {
    if (spans_.empty() || onSpanClick.IsEmpty()) return;
    // Spans are keyed by their first index, so the one before the upper bound is the last that
    // starts at or before the click. Its end still counts: a span 4 to 9 answers to 9 but not to
    // 10.
    auto span = spans_.upper_bound(index);
    if (span == spans_.begin()) return;
    --span;
    if (index > span->second.end) return;
    // Name and handler are copied because the handler may set new text, which clears spans_, or
    // replace onSpanClick while it runs.
    const std::string name = span->second.name;
    const CLuaObjectRef handler = onSpanClick;
    GUICallHandler(state, handler, "OnSpanClick", [&] {
        PushToScript(state);
        GUIPushClickTable(state, event);
        state.PushStdString(name);
        return 3;
    });
}

void GUIMultilineEdit::OnMouseClick(LuaState& state, const GUIMouseEvent& event) {
    // A negative coordinate becomes a huge unsigned number, so one comparison rejects both sides.
    if (static_cast<uint32_t>(event.CurX) >= static_cast<uint32_t>(width) ||
        static_cast<uint32_t>(event.CurY) >= static_cast<uint32_t>(height))
        return;
    GUIMouseEvent bar = event;
    // The scroll bar expects x from its own left edge, which lies GUIScrollBarWidth short of the
    // right side.
    bar.CurX += GUIScrollBarWidth - width;
    const Fractions f = ScrollFractions();
    const GUIScrollClick click = scrollBar_.Click(bar, height, f.visible, f.scroll, f.last);
    if (click.handled) {
        if (click.upClicked && topLine_ > 0) --topLine_;
        if (click.downClicked && topLine_ + visibleLines_ < LineCount()) ++topLine_;
        return;
    }
    const int32_t index = CharacterIndexAt(event.CurX, event.CurY);
    SetCaret(index);
    // Only a plain left press moves the anchor along; with Shift it stays and the text up to the
    // new caret is selected.
    if (!event.ShiftDown && event.Type == GUILeftDown) AnchorFollows(false);
    RaiseSpanClick(state, event, index);
}

void GUIMultilineEdit::OnMouseOver(LuaState& state, int32_t x, int32_t y) {
    GUIControl::OnMouseOver(state, x, y);
    const Fractions f = ScrollFractions();
    scrollBar_.MouseOver(height, f.last, x + GUIScrollBarWidth - width, y, f.visible, f.scroll);
}

void GUIMultilineEdit::OnMouseNotOver(LuaState& state) {
    scrollBar_.ClearHover();
    GUIControl::OnMouseNotOver(state);
}

void GUIMultilineEdit::OnMouseDrag(LuaState&, const GUIMouseMoveEvent& event) {
    // While the bar is dragged the pointer only scrolls, and the caret stays put.
    if (scrollBar_.dragging) {
        const float quotient = static_cast<float>(scrollBar_.dragStart + scrollBar_.dragAccumulated) /
                               static_cast<float>(height - 34);
        scrollBar_.dragAccumulated += event.CurY - event.LastY;
        ScrollView(quotient);
        return;
    }
    // The anchor is not touched, so dragging selects from where the press put it.
    SetCaret(CharacterIndexAt(event.CurX, event.CurY));
}

void GUIMultilineEdit::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) {
    DrawBox(list, left, top, depth, backgroundColor, outlineColor);
    const int32_t step = RowStep(), lineHeight = font_.lineHeight;
    const int32_t textLeft = left + Inset;
    auto rowY = [&](int32_t line) { return top + Inset + (line - topLine_) * step; };
    // The pixel offset of an index inside its line.
    auto xOf = [&](int32_t line, int32_t index) {
        const GUIEditLine& record = lines_[static_cast<size_t>(line)];
        return font_.GetPrefixWidth(LineText(line), index - record.start);
    };
    if (focused && blinkPhase_ < 1.0f) {
        const int32_t row = std::clamp(caretLine_ - topLine_, 0, std::max(visibleLines_, 0));
        DrawCaret(list, textLeft + xOf(caretLine_, caret_), top + Inset + row * step, lineHeight, depth,
                  textColor);
    }
    // The caret is drawn before this return, so a focused edit without text still shows it.
    if (text_.empty()) return;
    if (visibleLines_ < LineCount()) {
        const Fractions f = ScrollFractions();
        scrollBar_.Draw(list, depth + 4, height, f.visible, f.scroll, f.last, left + width - 15, top);
    }
    const int32_t lastShown = std::min(LineCount(), topLine_ + visibleLines_);
    for (int32_t line = std::max(topLine_, 0); line < lastShown; ++line) {
        const GUIEditLine& record = lines_[static_cast<size_t>(line)];
        // The line's start index goes along because colours_ is keyed by positions in the whole
        // text.
        list.AddTextPiece(&font_, LineText(line), record.start, record.length, static_cast<float>(textLeft),
                          static_cast<float>(rowY(line)), depth + 2, colours_, textColor.a);
    }
    if (!HasSelection()) return;
    // The caret may stand on either side of the anchor, so the two are put in order first.
    const int32_t s = std::min(caret_, anchor_), e = std::max(caret_, anchor_);
    const int32_t firstLine = LineOf(s), lastLine = LineOf(e);
    for (int32_t line = std::max(firstLine, topLine_); line <= lastLine && line < lastShown; ++line) {
        const GUIEditLine& record = lines_[static_cast<size_t>(line)];
        const int32_t from = line == firstLine ? std::max(s, record.start) : record.start;
        const int32_t to = line == lastLine ? std::min(e, record.end) : record.end;
        const int32_t y = rowY(line);
        const int32_t fromX = textLeft + xOf(line, from);
        // Lines the selection runs past are marked up to the right inset, even where their text is
        // shorter.
        const int32_t toX = line == lastLine ? textLeft + xOf(line, to) : left + width - Inset;
        const size_t fromByte = ByteOf(from), toByte = to > from ? ByteOf(to) : fromByte;
        DrawSelection(list, font_, std::string_view(text_).substr(fromByte, toByte - fromByte), to - from,
                      fromX, y, toX, y + lineHeight, depth, textColor);
    }
}

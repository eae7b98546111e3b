/*
 * Turns keys into edits of the text: a key passes the script's filter, then becomes an insertion,
 * an erasure or a clipboard action, or goes on to the derived edit. Text changes made here go
 * through Replace, which keeps text_ and length_ in step and tells the derived edit where its
 * layout went stale. Its callers then place the caret, scroll to it and pull the anchor onto it,
 * since an anchor left behind would count as a selection. Script handlers run in the middle of
 * this and may alter the text, which is why paste and the editing keys clamp the caret again.
 */
#include "gui/gui_text_entry.h"

#include "gui/gui_control_script.h"
#include "gui/gui_edit_text.h"
#include "gui/gui_script_call.h"
#include "gui/gui_script_types.h"
#include "gui/key_names.h"
#include "stx/utf8.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr GUIColor SelectionColour{0.0f, 0.0f, 0.25f, 1.0f};

} // namespace

void GUITextEntry::Update(float dt) {
    GUIControl::Update(dt);
    // The phase stays below 2: 1.9 + 0.3 wraps to 0.2. The negated test after it catches NaN as
    // well as a negative phase.
    blinkPhase_ = std::fmod(blinkPhase_ + dt, 2.0f);
    if (!(blinkPhase_ >= 0.0f)) blinkPhase_ = 0.0f;
}

void GUITextEntry::OnGotFocus(LuaState& state) {
    if (onGotFocus.IsEmpty()) return;
    // A copy: the handler may replace the member while it runs.
    const CLuaObjectRef handler = onGotFocus;
    // The entry itself is the handler's argument; the 1 after the comma is the count pushed.
    GUICallHandler(state, handler, "OnGotFocus", [&] { return PushToScript(state), 1; });
}

void GUITextEntry::OnLostFocus(LuaState& state) {
    if (onLostFocus.IsEmpty()) return;
    const CLuaObjectRef handler = onLostFocus;
    GUICallHandler(state, handler, "OnLostFocus", [&] { return PushToScript(state), 1; });
}

void GUITextEntry::DrawBox(GUIRenderList& list, int32_t left, int32_t top, int32_t depth,
                           const GUIColor& fill, const GUIColor& outline) const {
    const auto l = static_cast<float>(left), t = static_cast<float>(top);
    const auto r = static_cast<float>(left + width), b = static_cast<float>(top + height);
    list.AddColoredQuad(l, t, r, b, depth, fill);
    list.AddOutline(l, t, r, b, depth + 1, outline);
}

void GUITextEntry::DrawCaret(GUIRenderList& list, int32_t x, int32_t y, int32_t lineHeight, int32_t depth,
                             const GUIColor& colour) {
    const auto cx = static_cast<float>(x), cy = static_cast<float>(y);
    list.AddColoredQuad(cx, cy, cx + 1.0f, cy + static_cast<float>(lineHeight), depth + 2, colour);
}

void GUITextEntry::DrawSelection(GUIRenderList& list, GFont& font, std::string_view piece, int32_t count,
                                 int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t depth,
                                 const GUIColor& textColour) {
    list.AddColoredQuad(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                        static_cast<float>(bottom), depth + 1, SelectionColour);
    // An empty line inside a selection still gets its bar, but has no text to draw over it.
    if (count <= 0) return;
    // White text (1, 1, 1) turns black here; the alpha is not inverted and goes along separately.
    inverseColours_[0] = {1.0f - textColour.r, 1.0f - textColour.g, 1.0f - textColour.b};
    list.AddTextPiece(&font, piece, 0, count, static_cast<float>(left), static_cast<float>(top), depth + 3,
                      inverseColours_, textColour.a);
}

void GUITextEntry::SetCaret(int32_t caret) {
    // CaretPlaced comes before the scrolling, which may depend on the caret line it finds. An
    // unmoved caret is still scrolled back into view.
    if (caret != caret_) {
        caret_ = std::clamp(caret, 0, length_);
        CaretPlaced();
    }
    ScrollToCaret();
}

void GUITextEntry::Replace(int32_t from, int32_t count, const std::string& utf8, int32_t insertedCount) {
    // Asked before the text changes, while the derived edit's layout still matches it; the byte
    // positions are taken from the old text for the same reason.
    const int32_t firstChanged = FirstLineChangedAt(from);
    const size_t first = ByteOf(from);
    // An insertion walks the text once: the single-line edit finds bytes from the text's start.
    const size_t last = count == 0 ? first : ByteOf(from + count);
    text_.replace(first, last - first, utf8);
    // Counts code points, not bytes: erasing 3 of 10 leaves 7, however many bytes went.
    length_ += insertedCount - count;
    TextEdited(firstChanged);
}

void GUITextEntry::EraseSelection() {
    const int32_t low = std::min(caret_, anchor_), high = std::max(caret_, anchor_);
    // Moved before the erasure, so TextEdited never sees a caret past the shortened text. The
    // anchor is left to the callers, each of which sets it to the caret.
    caret_ = low;
    Replace(low, high - low, {}, 0);
    ScrollToCaret();
}

void GUITextEntry::Insert(const std::string& utf8, int32_t count) {
    if (HasSelection()) EraseSelection();
    Replace(caret_, 0, utf8, count);
    // Replace has already raised length_, so the clamp in SetCaret lets the caret reach the end of
    // the inserted text.
    SetCaret(caret_ + count);
    anchor_ = caret_;
}

void GUITextEntry::InsertCharacter(LuaState& state, uint32_t codePoint) {
    if (!GUIEditKeyFilter(state, *this, onKeyPressed, static_cast<int32_t>(codePoint))) return;
    Insert(stx::utf8_encode(codePoint), 1);
}

void GUITextEntry::Backspace() {
    if (HasSelection()) {
        EraseSelection();
    } else if (caret_ > 0) {
        // With the caret at 5 of 5, the length drops to 4 first and SetCaret(4) then brings the
        // caret back inside.
        Replace(caret_ - 1, 1, {}, 0);
        SetCaret(caret_ - 1);
    }
    anchor_ = caret_;
}

void GUITextEntry::Delete() {
    if (HasSelection()) {
        EraseSelection();
    } else if (caret_ < length_) {
        Replace(caret_, 1, {}, 0);
        ScrollToCaret();
    }
    anchor_ = caret_;
}

void GUITextEntry::Copy() {
    // With nothing to copy the clipboard keeps what it held.
    if (HidesText() || !HasSelection()) return;
    const size_t first = ByteOf(std::min(caret_, anchor_));
    GUICopyToClipboard(text_.substr(first, ByteOf(std::max(caret_, anchor_)) - first));
}

void GUITextEntry::Paste(LuaState& state) {
    std::string pasted;
    // An unreadable clipboard ends the paste before the selection is touched. Past this point the
    // selection is gone even if the filter swallows every character.
    if (!GUIReadClipboard(pasted)) return;
    if (HasSelection()) EraseSelection();
    anchor_ = caret_;
    int32_t count = 0;
    const std::string passed = GUIFilterPastedText(state, *this, onKeyPressed, pasted, count);
    // The filter's handlers may have changed the text meanwhile: insert where the caret now stands.
    caret_ = std::clamp(caret_, 0, length_);
    CaretPlaced();
    // Drops any selection a handler made meanwhile, so that Insert does not erase it.
    anchor_ = caret_;
    if (count > 0) {
        Insert(passed, count);
    } else {
        NothingPasted();
    }
}

bool GUITextEntry::OnKeyInput(LuaState& state, int32_t key, bool shift, bool) {
    // A locked entry still swallows the key, so it reports it as taken.
    if (inputLocked && !IsMoveKey(key) && key != static_cast<int32_t>(KeyCodeCopy)) return true;
    blinkPhase_ = 0.0f;
    // Typed characters leave before the filter below because InsertCharacter runs it itself;
    // otherwise the handler would be called twice for one key.
    if (GUIIsTypedCharacter(key)) {
        InsertCharacter(state, static_cast<uint32_t>(key));
        return true;
    }
    if (!GUIEditKeyFilter(state, *this, onKeyPressed, key)) return true;
    // A handler may have changed the text: hold the caret and the anchor inside it again.
    caret_ = std::clamp(caret_, 0, length_);
    anchor_ = std::clamp(anchor_, 0, length_);
    CaretPlaced();
    switch (key) {
    case GUIKeyBack:
        Backspace();
        break;
    case GUIKeyDelete:
        Delete();
        break;
    case static_cast<int32_t>(KeyCodeCut):
        Copy();
        // Without a selection Delete would erase the code point after the caret, so cut checks
        // first.
        if (HasSelection()) Delete();
        break;
    case static_cast<int32_t>(KeyCodeCopy):
        Copy();
        break;
    case static_cast<int32_t>(KeyCodePaste):
        Paste(state);
        break;
    default:
        OnOtherKey(state, key, shift);
        break;
    }
    blinkPhase_ = 0.0f;
    return true;
}

namespace {

// One name table serves both the getter and the setter through a pointer to member; null means the
// key is not a handler's.
CLuaObjectRef GUITextEntry::*HandlerNamed(const char* key) {
    if (GUIKeyIs(key, "OnGotFocus")) return &GUITextEntry::onGotFocus;
    if (GUIKeyIs(key, "OnLostFocus")) return &GUITextEntry::onLostFocus;
    if (GUIKeyIs(key, "OnKeyPressed")) return &GUITextEntry::onKeyPressed;
    return nullptr;
}

} // namespace

bool GUIGetTextEntryHandler(LuaState& state, const GUITextEntry& entry, const char* key) {
    CLuaObjectRef GUITextEntry::*const handler = HandlerNamed(key);
    if (!handler) return false;
    state.PushObject(entry.*handler);
    return true;
}

bool GUISetTextEntryHandler(LuaState& state, GUITextEntry& entry, const char* key) {
    CLuaObjectRef GUITextEntry::*const handler = HandlerNamed(key);
    if (!handler) return false;
    entry.*handler = GUIHeldValue(state);
    return true;
}

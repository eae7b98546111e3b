// GUITextEntry: what the single-line and the multi-line edit share: they take every key while focused,
// hand the focus changes and each key to script handlers, blink their caret on a 2 s cycle, and edit
// their UTF-8 text the same way (typing, erasing, cut, copy and paste), and draw their box, caret and
// selection alike. Each edit tells where an index's byte lies, which keys move its caret, and how its view
// and layout follow a change.
//
// Every position (caret, selection anchor) counts code points; the caret and the anchor always lie in
// 0 .. length after any operation.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_render_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class LuaState;

class GUITextEntry : public GUIControl {
public:
    using GUIControl::GUIControl;

    void Update(float dt) override;
    bool CapturesInput() override { return true; }
    void OnGotFocus(LuaState& state) override;
    void OnLostFocus(LuaState& state) override;
    // Always takes the key. While the input is locked only the moving keys and copy act.
    bool OnKeyInput(LuaState& state, int32_t key, bool shift, bool ctrl) final;

    const std::string& Text() const { return text_; }
    int32_t Length() const { return length_; }
    // Held to 0 .. length (-1 and below give 0), the view scrolled to it; the anchor is left alone.
    void SetCaret(int32_t caret);
    int32_t Caret() const { return caret_; }
    int32_t Anchor() const { return anchor_; }

    // The caret shows in the first second of the cycle; a key or a click starts the cycle again.
    float BlinkPhase() const { return blinkPhase_; }

    CLuaObjectRef onGotFocus;
    CLuaObjectRef onLostFocus;
    CLuaObjectRef onKeyPressed;
    bool inputLocked = false;

protected:
    // The byte of the text where the code point at the index starts.
    virtual size_t ByteOf(int32_t index) const = 0;
    // The keys that only move the caret; they act while the input is locked.
    virtual bool IsMoveKey(int32_t key) const = 0;
    // Acts on a key the filter let through that is neither typed nor an editing key (back, delete, cut,
    // copy, paste).
    virtual void OnOtherKey(LuaState& state, int32_t key, bool shift) = 0;
    virtual void ScrollToCaret() = 0;
    // The caret's index was set: what follows it (the multi-line edit's caret line) is found again.
    virtual void CaretPlaced() {}
    // The first line an edit at the index can change, handed to TextEdited once the text changed.
    virtual int32_t FirstLineChangedAt(int32_t) const { return 0; }
    virtual void TextEdited(int32_t) {}
    // A paste whose every character the filter swallowed.
    virtual void NothingPasted() {}
    // Whether the text may not leave through the clipboard (a password).
    virtual bool HidesText() const { return false; }

    // Text sits this many pixels inside the box.
    static constexpr int32_t Inset = 4;

    // What both edits draw alike, each at the depth given to Render plus its own offset: the box (its
    // fill at the depth, its outline at + 1); the caret, one pixel wide and a line high at x, y (+ 2);
    // and one line's selection, the selection colour over left .. right, top .. bottom (+ 1) with the
    // count code points of the selected piece over it at left, top in the inverse of the text colour
    // (+ 3).
    void DrawBox(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, const GUIColor& fill,
                 const GUIColor& outline) const;
    static void DrawCaret(GUIRenderList& list, int32_t x, int32_t y, int32_t lineHeight, int32_t depth,
                          const GUIColor& colour);
    void DrawSelection(GUIRenderList& list, GFont& font, std::string_view piece, int32_t count, int32_t left,
                       int32_t top, int32_t right, int32_t bottom, int32_t depth, const GUIColor& textColour);

    bool HasSelection() const { return caret_ != anchor_; }
    void AnchorFollows(bool shift) {
        if (!shift) anchor_ = caret_;
    }
    void InsertCharacter(LuaState& state, uint32_t codePoint);

    std::string text_;
    int32_t length_ = 0;
    int32_t caret_ = 0;
    int32_t anchor_ = 0;
    float blinkPhase_ = 0.0f;

private:
    // The selected text's one colour, kept so drawing builds no map per frame.
    GUIColorMap inverseColours_;

    // Puts `insertedCount` code points of UTF-8 in place of `count` code points from `from`.
    void Replace(int32_t from, int32_t count, const std::string& utf8, int32_t insertedCount);
    // Erases the code points between caret and anchor; the caret goes to the lower end.
    void EraseSelection();
    // Replaces the selection, if any, with `count` code points of UTF-8 and puts the caret after them.
    void Insert(const std::string& utf8, int32_t count);
    void Backspace();
    void Delete();
    void Copy();
    void Paste(LuaState& state);
};

// The handler members both edits have: pushes (get) or stores (set, the value at index 3) OnGotFocus,
// OnLostFocus or OnKeyPressed; false for any other key.
bool GUIGetTextEntryHandler(LuaState& state, const GUITextEntry& entry, const char* key);
bool GUISetTextEntryHandler(LuaState& state, GUITextEntry& entry, const char* key);

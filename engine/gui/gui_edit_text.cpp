// The edits' shared key filter, text repair and clipboard access.
#include "gui/gui_edit_text.h"

#include "gui/gui_control.h"
#include "gui/key_names.h"
#include "script/state.h"
#include "stx/utf8.h"
#include "win32.h"

#include <algorithm>
#include <cstring>

namespace {

// Checks, repairs and moves text for the edits. GUIValidUtf8 steps through the bytes with
// SequenceLength and puts this replacement wherever a byte is malformed; text read from the
// clipboard passes through it too. GUIFilterPastedText asks GUIEditKeyFilter about one code point
// after another, so a script's handler can drop single characters of a paste. Both clipboard
// functions close the clipboard on every path after opening it.
constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at` (shortest form, no surrogates, at most U+10FFFF), or
// 0 when the bytes there are malformed.
size_t SequenceLength(const unsigned char* at, size_t left) {
    // The lead byte is read before `left` is looked at, so the caller must have at least one byte
    // remaining.
    const unsigned char lead = at[0];
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
        length = 2, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, minimum = 0x10000;
    else
        return 0;
    if (left < length) return 0;
    // The shift leaves just the lead byte's value bits: for length 3 the mask is 0x0F, so 0xE2
    // gives 2.
    uint32_t value = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (at[i] & 0x3Fu);
    }
    // The minimum refuses overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

} // namespace

bool GUIIsTypedCharacter(int32_t code) {
    return (code >= 0x20 && code <= 0xFF) || (code >= 0x410 && code <= 0x44F);
}

bool GUIEditKeyFilter(LuaState& state, GUIControl& control, const CLuaObjectRef& onKeyPressed, int32_t code) {
    if (onKeyPressed.IsEmpty()) return true;
    const std::string name = KeyCodeToName(code);
    if (name.empty()) return true;
    LuaStackGuard guard(state);
    state.PushObject(onKeyPressed);
    control.PushToScript(state);
    state.PushStdString(name);
    if (state.CallFunctionNamed("OnKeyPressed", 2, 1) != 0) return true;
    return !state.ToBoolean(-1);
}

std::string GUIValidUtf8(std::string text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t at = 0;
    while (at < text.size() && bytes[at] < 0x80)
        ++at;
    // Pure ASCII needs no repair and is returned without building a second string.
    if (at == text.size()) return text;
    std::string valid(text, 0, at);
    valid.reserve(text.size() + 16);
    while (at < text.size()) {
        const size_t length = SequenceLength(bytes + at, text.size() - at);
        if (length == 0) {
            valid += ReplacementCharacter;
            // Only one byte is skipped, so good text right behind it survives: 0xE2 0x41 0x42
            // becomes U+FFFD, then "AB".
            ++at;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    return valid;
}

void GUICopyToClipboard(const std::string& text) {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    // Clipboard memory must be movable, and CF_TEXT ends with a zero, hence the extra byte.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (auto* bytes = static_cast<char*>(GlobalLock(block))) {
            std::memcpy(bytes, text.data(), text.size());
            bytes[text.size()] = '\0';
            GlobalUnlock(block);
            // Once SetClipboardData succeeds the system owns the block, so it is freed here only
            // on failure.
            if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

bool GUIReadClipboard(std::string& text) {
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return false;
    bool read = false;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        if (const auto* bytes = static_cast<const char*>(GlobalLock(block))) {
            // The block can be larger than its text, or lack a zero; its size bounds the search
            // either way. The text is copied before the block is unlocked.
            const size_t size = GlobalSize(block);
            text = GUIValidUtf8(std::string(bytes, std::find(bytes, bytes + size, '\0')));
            GlobalUnlock(block);
            read = true;
        }
    }
    CloseClipboard();
    return read;
}

std::string GUIFilterPastedText(LuaState& state, GUIControl& control, const CLuaObjectRef& onKeyPressed,
                                const std::string& text, int32_t& count) {
    count = 0;
    if (onKeyPressed.IsEmpty()) {
        count = static_cast<int32_t>(stx::utf8_length(text));
        return text;
    }
    std::string passed;
    for (stx::utf8_iterator it(text); !it.at_end();) {
        // The start is kept so that the code point's own bytes can be copied after the iterator
        // has moved on, without encoding it again.
        const char* const first = it.byte();
        const uint32_t codePoint = *it;
        ++it;
        // Code points from SpecialKeyBase on share their numbers with named keys, never typed ones.
        if (codePoint < SpecialKeyBase &&
            !GUIEditKeyFilter(state, control, onKeyPressed, static_cast<int32_t>(codePoint)))
            continue;
        passed.append(first, it.byte());
        ++count;
    }
    return passed;
}

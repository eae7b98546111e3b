// Desktop events as Win32 window messages.
#include "desktop_input.h"

#include <algorithm>

namespace {

// Turns one SDL event at a time into zero or more Win32 messages appended to the caller's queue.
// TranslateDesktopEvent picks the path by event type: keys, text and window events go to their own
// helpers, mouse events are handled in place, and each message is built by Push. A press and the
// text it types arrive as separate SDL events, so key messages and printable characters take
// separate paths. Nothing is kept between calls except what the queue holds, which FoldRepeat
// edits in place. VirtualKeyOf also serves VirtualKeyHeld, which answers polling without the
// queue.
struct KeyCode {
    SDL_Keycode key;
    UINT virtualKey;
};

// Keys whose virtual-key code is not their own character.
constexpr KeyCode namedKeys[] = {
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},         {SDLK_RETURN, 0x0D},      {SDLK_KP_ENTER, 0x0D},
    {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},       {SDLK_RCTRL, 0x11},
    {SDLK_LALT, 0x12},         {SDLK_RALT, 0x12},        {SDLK_PAUSE, 0x13},       {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},       {SDLK_SPACE, 0x20},       {SDLK_PAGEUP, 0x21},      {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},          {SDLK_HOME, 0x24},        {SDLK_LEFT, 0x25},        {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},        {SDLK_DOWN, 0x28},        {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},       {SDLK_KP_0, 0x60},        {SDLK_KP_1, 0x61},        {SDLK_KP_2, 0x62},
    {SDLK_KP_3, 0x63},         {SDLK_KP_4, 0x64},        {SDLK_KP_5, 0x65},        {SDLK_KP_6, 0x66},
    {SDLK_KP_7, 0x67},         {SDLK_KP_8, 0x68},        {SDLK_KP_9, 0x69},        {SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, 0x6B},      {SDLK_KP_MINUS, 0x6D},    {SDLK_KP_PERIOD, 0x6E},   {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},  {SDLK_SEMICOLON, 0xBA},   {SDLK_EQUALS, 0xBB},
    {SDLK_COMMA, 0xBC},        {SDLK_MINUS, 0xBD},       {SDLK_PERIOD, 0xBE},      {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},    {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},   {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
};

// Keys Windows marks as extended (bit 24 of lParam): the navigation block and the right-hand modifiers.
bool IsExtended(SDL_Keycode key) {
    switch (key) {
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_END:
    case SDLK_HOME:
    case SDLK_LEFT:
    case SDLK_UP:
    case SDLK_RIGHT:
    case SDLK_DOWN:
    case SDLK_INSERT:
    case SDLK_DELETE:
    case SDLK_RCTRL:
    case SDLK_RALT:
    case SDLK_KP_DIVIDE:
    // Return and keypad Enter share code 0x0D, so this flag is all that tells their messages
    // apart.
    case SDLK_KP_ENTER:
        return true;
    default:
        return false;
    }
}

// The keys whose press Windows follows with a character message of its own code.
UINT ControlCharacter(UINT virtualKey) {
    // SDL's text events carry printable text, not these four keys, so TranslateKey has to make
    // their characters itself. Zero means no character follows.
    return virtualKey == 0x08 || virtualKey == 0x09 || virtualKey == 0x0D || virtualKey == 0x1B ? virtualKey
                                                                                                : 0;
}

// Key lParam: repeat count, extended flag, Alt held (context), previous state and transition.
LPARAM KeyLParam(const SDL_KeyboardEvent& key, bool down) {
    // The low word is the repeat count, which FoldRepeat later raises. Releasing the right arrow
    // gives 1 plus bits 24, 30 and 31, or 0xC1000001.
    uint32_t bits = 1;
    if (IsExtended(key.keysym.sym)) bits |= 1u << 24;
    if (key.keysym.mod & KMOD_ALT) bits |= 1u << 29;
    // Bit 30 says the key was down before this message, which holds for a release as well as for
    // an autorepeat.
    if (!down || key.repeat) bits |= 1u << 30;
    if (!down) bits |= 1u << 31;
    // Going through int32_t keeps bit 31 as the sign, so a release stays negative even where
    // LPARAM is wider than 32 bits.
    return static_cast<LPARAM>(static_cast<int32_t>(bits));
}

// Packs x into the low word and y into the high word as signed 16-bit values. Clamping pins a far
// position to the edge instead of letting it wrap: 40000 becomes 32767, while -5 is stored as
// 0xFFFB and must be sign-extended by the reader.
LPARAM PositionLParam(int64_t x, int64_t y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(std::clamp<int64_t>(x, -32768, 32767))),
                      static_cast<WORD>(static_cast<int16_t>(std::clamp<int64_t>(y, -32768, 32767))));
}

WPARAM ButtonFlags(uint32_t buttons) {
    WPARAM flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    // The modifiers are SDL's state at the time of this call; only the mouse buttons come from the
    // caller.
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

// The down, up and double-click messages of one button; null for buttons the game has none for.
const UINT* ButtonMessages(uint8_t button) {
    // The arrays are static because a pointer to them is returned. TranslateDesktopEvent indexes
    // them by position, so the order down, up, double click must stay.
    static constexpr UINT left[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
    static constexpr UINT right[] = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};
    static constexpr UINT middle[] = {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};
    if (button == SDL_BUTTON_LEFT) return left;
    if (button == SDL_BUTTON_RIGHT) return right;
    if (button == SDL_BUTTON_MIDDLE) return middle;
    return nullptr;
}

// Decodes one UTF-8 sequence at text; returns its length (1 for a stray byte, whose code is 0).
size_t DecodeUtf8(const char* text, uint32_t* codePoint) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[0];
    // The count of leading one bits gives the length. A continuation byte (10xxxxxx) or a lead of
    // 0xF8 and above matches no form and gets 0.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0) {
        *codePoint = 0;
        return 1;
    }
    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For D0 96 the lead gives 0x10, and the next byte makes it 0x10 << 6 | 0x16 =
    // 0x416.
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        // A terminating zero fails this test too, so a sequence cut short does not read past the
        // end of the string.
        if ((bytes[i] & 0xC0) != 0x80) {
            *codePoint = 0;
            // Skips only the bytes accepted so far, so the byte that broke the sequence is decoded
            // next as a lead of its own.
            return i;
        }
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    *codePoint = value;
    return length;
}

void Push(std::deque<MSG>& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The time is when the event is translated, not the event's own timestamp.
    queue.push_back(MSG{window, message, wParam, lParam, SDL_GetTicks(), {}});
}

// A repeat of a key whose key-down waits among the last few queued messages adds to that message's
// repeat count; the search is that short so a flood costs a fixed time per event.
constexpr size_t repeatSearch = 4;
bool FoldRepeat(std::deque<MSG>& queue, HWND window, UINT virtualKey) {
    // The minimum keeps the end iterator inside a short queue: with two messages waiting, both are
    // searched and no more.
    const auto last = queue.rbegin() + static_cast<std::ptrdiff_t>(std::min(queue.size(), repeatSearch));
    for (auto it = queue.rbegin(); it != last; ++it) {
        // Other messages are stepped over rather than ending the search, so a WM_CHAR or mouse
        // move queued after the key-down does not prevent folding.
        if (it->hwnd != window || it->message != WM_KEYDOWN || it->wParam != virtualKey) continue;
        const uint32_t bits = static_cast<uint32_t>(it->lParam);
        const uint32_t count = bits & 0xFFFF;
        // The count stops at 0xFFFF, since one more would carry into the flag bits above it. A
        // full count still reports the repeat as folded. Normally 0x01000001 becomes 0x01000002,
        // flags untouched.
        if (count < 0xFFFF)
            it->lParam = static_cast<LPARAM>(static_cast<int32_t>((bits & ~0xFFFFu) | (count + 1)));
        return true;
    }
    return false;
}

void TranslateKey(const SDL_KeyboardEvent& key, HWND window, std::deque<MSG>& queue) {
    const UINT virtualKey = win32::VirtualKeyOf(key.keysym.sym);
    // A key without a code yields no message for its press or its release.
    if (virtualKey == 0) return;
    const bool down = key.type == SDL_KEYDOWN;
    // Only autorepeats may fold; a first press or a release needs its own message, or the receiver
    // would miss a change of state.
    if (down && key.repeat && FoldRepeat(queue, window, virtualKey)) return;
    Push(queue, window, down ? WM_KEYDOWN : WM_KEYUP, virtualKey, KeyLParam(key, down));
    if (const UINT character = down ? ControlCharacter(virtualKey) : 0)
        Push(queue, window, WM_CHAR, character, KeyLParam(key, down));
}

void TranslateText(const char* text, HWND window, std::deque<MSG>& queue) {
    // DecodeUtf8 returns at least 1, so the loop always advances, even over malformed bytes. It
    // ends at the terminating zero or the end of SDL's fixed array.
    for (size_t at = 0; at < sizeof(SDL_TextInputEvent::text) && text[at];) {
        uint32_t codePoint = 0;
        at += DecodeUtf8(text + at, &codePoint);
        // Malformed bytes and characters outside the code page both come back as 0 and are
        // dropped. The lParam of 1 is a bare repeat count, as a text event names no key.
        if (const UINT character = win32::CodePageCharacter(codePoint))
            Push(queue, window, WM_CHAR, character, 1);
    }
}

void TranslateWindowEvent(const SDL_WindowEvent& event, HWND window, std::deque<MSG>& queue) {
    switch (event.event) {
    // Activation is queued ahead of the focus message, both when gaining and when losing focus.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Push(queue, window, WM_ACTIVATE, WA_ACTIVE, 0);
        Push(queue, window, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Push(queue, window, WM_ACTIVATE, WA_INACTIVE, 0);
        Push(queue, window, WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Push(queue, window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

} // namespace

namespace win32 {

UINT VirtualKeyOf(SDL_Keycode key) {
    // SDL names letter keys by their lowercase character while Windows uses the uppercase one:
    // SDLK_d becomes 'A' + 3 = 0x44.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>(key);
    // F1 to F12 are consecutive in both numberings, so F5 becomes 0x70 + 4 = 0x74.
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<UINT>(0x70 + (key - SDLK_F1));
    for (const KeyCode& named : namedKeys)
        if (named.key == key) return named.virtualKey;
    return 0;
}

UINT CodePageCharacter(uint32_t codePoint) {
    // Control characters and 0x7F fall through to 0, so text input cannot repeat what
    // ControlCharacter supplies.
    if (codePoint >= 0x20 && codePoint < 0x7F) return codePoint;
    // Both alphabets run in the same order here, so one offset serves: 0x410 becomes 0xC0 and
    // 0x44F becomes 0xFF. The two letters below lie outside that run.
    if (codePoint >= 0x410 && codePoint <= 0x44F) return codePoint - 0x350;
    if (codePoint == 0x401) return 0xA8;
    if (codePoint == 0x451) return 0xB8;
    return 0;
}

bool VirtualKeyHeld(int virtualKey, const Uint8* keyboard, int scancodes, uint32_t mouseButtons,
                    KeyOfScancode keyOf) {
    // The mouse codes are settled first because VirtualKeyOf never yields them; they also work
    // with a null keyboard.
    if (virtualKey == VK_LBUTTON) return (mouseButtons & SDL_BUTTON_LMASK) != 0;
    if (virtualKey == VK_RBUTTON) return (mouseButtons & SDL_BUTTON_RMASK) != 0;
    if (virtualKey == VK_MBUTTON) return (mouseButtons & SDL_BUTTON_MMASK) != 0;
    // Code 0 must be refused: VirtualKeyOf returns 0 for unknown keys, so any such key being held
    // would match it.
    if (virtualKey <= 0 || !keyboard) return false;
    // Held scancodes go through the table messages use, so both agree on every key and layout.
    for (int scancode = 0; scancode < scancodes; ++scancode)
        if (keyboard[scancode] &&
            VirtualKeyOf(keyOf(static_cast<SDL_Scancode>(scancode))) == static_cast<UINT>(virtualKey))
            return true;
    return false;
}

void TranslateDesktopEvent(const SDL_Event& event, HWND window, std::deque<MSG>& queue, POINT windowOrigin) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key, window, queue);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text.text, window, queue);
        break;
    case SDL_MOUSEMOTION:
        Push(queue, window, WM_MOUSEMOVE, ButtonFlags(event.motion.state),
             PositionLParam(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& button = event.button;
        const UINT* messages = ButtonMessages(button.button);
        // Buttons other than left, right and middle have no messages and are dropped.
        if (!messages) break;
        const bool down = button.type == SDL_MOUSEBUTTONDOWN;
        // Every second click of a run is a double click, as Windows sends for a CS_DBLCLKS class.
        const UINT message = !down                                          ? messages[1]
                             : button.clicks >= 2 && button.clicks % 2 == 0 ? messages[2]
                                                                            : messages[0];
        // A button event carries no mask of the other buttons, so it is asked of SDL, whereas a
        // motion event brings its own.
        Push(queue, window, message, ButtonFlags(SDL_GetMouseState(nullptr, nullptr)),
             PositionLParam(button.x, button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports reversed values; negating them restores the usual sign, positive
        // for away from the user.
        const int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        // A purely horizontal scroll has y of 0 and sends nothing.
        if (steps == 0) break;
        // The delta has to fit the signed high word: 3 steps give 360, while 300 steps would give
        // 36000 and are held at 32767. One step back is -120, stored as 0xFF88.
        const int delta = std::clamp(steps * WHEEL_DELTA, -32768, 32767);
        const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(static_cast<int16_t>(delta))) << 16) |
                              ButtonFlags(SDL_GetMouseState(nullptr, nullptr));
        // Windows gives the wheel's position on the screen, unlike every other mouse message.
        const int64_t x = int64_t{windowOrigin.x} + event.wheel.mouseX;
        const int64_t y = int64_t{windowOrigin.y} + event.wheel.mouseY;
        // The sums are made in 64 bits so they cannot overflow before PositionLParam clamps them.
        // An origin of (100, 50) and a pointer at (20, 30) give (120, 80).
        Push(queue, window, WM_MOUSEWHEEL, wParam, PositionLParam(x, y));
        break;
    }
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window, window, queue);
        break;
    case SDL_QUIT:
        // A quit request becomes WM_CLOSE like the window's own close event, so the window
        // procedure handles both the same way.
        Push(queue, window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

} // namespace win32

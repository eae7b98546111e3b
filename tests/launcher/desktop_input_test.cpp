// Desktop events as window messages: virtual keys and their lParam bits, repeat floods, unknown keys,
// typed characters in the game's code page, buttons and double clicks, the wheel, focus and close;
// and the desktop's held keys and buttons by virtual key.
#include "desktop_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// Builds SDL events by hand, has win32::TranslateDesktopEvent turn them into queued window
// messages, and compares those as small Message values. The events of one Translate call share a
// queue, so a later event can fold into a message still waiting there; separate calls do not
// affect each other. The held-key test leaves the queue out and asks VirtualKeyHeld about a
// keyboard array instead. This handle is only compared, never used as a window.
HWND const window = reinterpret_cast<HWND>(0x10);

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0, Uint16 mod = 0) {
    SDL_Event event{};
    event.key.type = type;
    // SDL states the press twice, in the type and in the state, so both are kept in agreement.
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event Text(const char* utf8) {
    SDL_Event event{};
    event.text.type = SDL_TEXTINPUT;
    // Copies one byte less than the array holds; the zeroed event then supplies the terminator,
    // and a longer text is cut.
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, int x, int y) {
    SDL_Event event{};
    event.button.type = type;
    event.button.button = button;
    // SDL's running number of the click in a quick series: 2 is the second press of a double
    // click.
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event WindowEvent(Uint8 which) {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.event = which;
    return event;
}

struct Message {
    UINT message;
    WPARAM wParam;
    // Cut to 32 bits, so that a negative coordinate compares equal whether or not LPARAM is wider
    // and sign-extended.
    uint32_t lParam;
    bool operator==(const Message&) const = default;
};

std::vector<Message> Translate(const std::vector<SDL_Event>& events, POINT windowOrigin = {0, 0}) {
    // One queue for the whole list, in order, which is what lets repeats meet the key-down they
    // belong to.
    std::deque<MSG> queue;
    for (const SDL_Event& event : events)
        win32::TranslateDesktopEvent(event, window, queue, windowOrigin);
    std::vector<Message> messages;
    for (const MSG& m : queue) {
        EXPECT_EQ(m.hwnd, window);
        messages.push_back({m.message, m.wParam, static_cast<uint32_t>(m.lParam)});
    }
    return messages;
}

// GoogleTest finds this by its name and prints failed comparisons with it, in hexadecimal like the
// key codes in the tables.
void PrintTo(const Message& m, std::ostream* out) {
    *out << std::hex << "{0x" << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << "}";
}

// Events and the messages they must give.
struct TranslationCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Message> expected;
};

// The lParam of a key release: bit 31 for the release, bit 30 for the key having been down before,
// and a repeat count of 1 in the low word.
constexpr uint32_t Up = (1u << 31) | (1u << 30) | 1;
// Bit 24, which Windows sets for keys such as the arrows that were added to the original keyboard.
constexpr uint32_t Extended = 1u << 24;

TEST(DesktopInput, KeysBecomeVirtualKeysWithTheirLParamBits) {
    // Letters and digits use their ASCII capitals and digits as virtual keys. A letter gives no
    // WM_CHAR here, since its character comes as a separate text event; Return and Backspace bring
    // no such event and so must make theirs with the key-down. A lone repeat has nothing to fold
    // into and is marked by bit 30 instead.
    const TranslationCase cases[] = {
        {"letter",
         {Key(SDL_KEYDOWN, SDLK_a), Key(SDL_KEYUP, SDLK_a)},
         {{WM_KEYDOWN, 'A', 1}, {WM_KEYUP, 'A', Up}}},
        {"digit", {Key(SDL_KEYDOWN, SDLK_7)}, {{WM_KEYDOWN, '7', 1}}},
        {"function key", {Key(SDL_KEYUP, SDLK_F1)}, {{WM_KEYUP, 0x70, Up}}},
        {"arrow is extended", {Key(SDL_KEYDOWN, SDLK_UP)}, {{WM_KEYDOWN, 0x26, 1 | Extended}}},
        {"both shifts are Shift", {Key(SDL_KEYDOWN, SDLK_RSHIFT)}, {{WM_KEYDOWN, 0x10, 1}}},
        {"control key", {Key(SDL_KEYDOWN, SDLK_LCTRL)}, {{WM_KEYDOWN, 0x11, 1}}},
        {"Alt held sets the context bit",
         {Key(SDL_KEYDOWN, SDLK_x, 0, KMOD_LALT)},
         {{WM_KEYDOWN, 'X', 1 | 1u << 29}}},
        {"pause", {Key(SDL_KEYDOWN, SDLK_PAUSE)}, {{WM_KEYDOWN, 0x13, 1}}},
        {"return types a carriage return",
         {Key(SDL_KEYDOWN, SDLK_RETURN)},
         {{WM_KEYDOWN, 0x0D, 1}, {WM_CHAR, 0x0D, 1}}},
        {"backspace types its character",
         {Key(SDL_KEYDOWN, SDLK_BACKSPACE)},
         {{WM_KEYDOWN, 0x08, 1}, {WM_CHAR, 0x08, 1}}},
        {"punctuation keys",
         {Key(SDL_KEYDOWN, SDLK_MINUS), Key(SDL_KEYDOWN, SDLK_SLASH)},
         {{WM_KEYDOWN, 0xBD, 1}, {WM_KEYDOWN, 0xBF, 1}}},
        {"unknown keys are dropped",
         {Key(SDL_KEYDOWN, SDLK_AUDIOPLAY), Key(SDL_KEYUP, SDLK_AUDIOPLAY), Key(SDL_KEYDOWN, 0x7FFFFFFF)},
         {}},
        {"a repeat without its first press stands alone",
         {Key(SDL_KEYDOWN, SDLK_b, 1)},
         {{WM_KEYDOWN, 'B', 1 | 1u << 30}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(c.events), c.expected) << c.name;
}

TEST(DesktopInput, ARepeatFloodFoldsIntoTheQueuedKeyDown) {
    std::vector<SDL_Event> flood{Key(SDL_KEYDOWN, SDLK_RIGHT)};
    // 100001 presses become a single message. Its repeat count is the low 16 bits of lParam, so an
    // unchecked sum would run over into the bits above.
    for (int i = 0; i < 100000; ++i)
        flood.push_back(Key(SDL_KEYDOWN, SDLK_RIGHT, 1));
    flood.push_back(Key(SDL_KEYUP, SDLK_RIGHT));
    // The count saturates at 65535 instead of wrapping to a small number.
    EXPECT_EQ(Translate(flood),
              (std::vector<Message>{{WM_KEYDOWN, 0x27, Extended | 0xFFFF}, {WM_KEYUP, 0x27, Up | Extended}}));

    // A held letter types on: every character arrives, each after its own key-down.
    std::vector<SDL_Event> typing{Key(SDL_KEYDOWN, SDLK_d), Text("d")};
    // Three repeats after the first press make four characters. Only the upper bound on the
    // message count is fixed, which leaves open whether some key-downs fold.
    for (int i = 0; i < 3; ++i) {
        typing.push_back(Key(SDL_KEYDOWN, SDLK_d, 1));
        typing.push_back(Text("d"));
    }
    const std::vector<Message> typed = Translate(typing);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), Message{WM_CHAR, 'd', 1}), 4);
    EXPECT_LE(typed.size(), typing.size());
}

TEST(DesktopInput, TypedTextBecomesCharactersOfTheGamesCodePage) {
    // The Cyrillic results are Windows-1251 codes. U+0410 to U+044F map in a row from 0xC0, so the
    // small ya, U+044F, gets 0xC0 + 0x3F = 0xFF; Io lies outside that row and has its own codes.
    // One event may give several messages or none.
    const struct {
        const char* utf8;
        std::vector<WPARAM> characters;
    } cases[] = {
        {"a", {'a'}},
        {"Hi!", {'H', 'i', '!'}},
        {"\xD0\x90\xD1\x8F", {0xC0, 0xFF}}, // Cyrillic capital A and small ya
        {"\xD0\x81\xD1\x91", {0xA8, 0xB8}}, // Io, both cases
        {"\xE2\x82\xAC", {}},               // the euro sign has no place
        {"\xF0\x9F\x98\x80x", {'x'}},       // nor has an emoji; what follows still arrives
        {"\xFFq\xC3", {'q'}},               // stray and cut-off bytes are skipped
    };
    for (const auto& c : cases) {
        std::vector<WPARAM> got;
        for (const Message& m : Translate({Text(c.utf8)})) {
            EXPECT_EQ(m.message, WM_CHAR);
            got.push_back(m.wParam);
        }
        EXPECT_EQ(got, c.characters) << c.utf8;
    }
}

TEST(DesktopInput, MouseButtonsWheelFocusAndClose) {
    // x goes in the low word and y in the high one: 40 << 16 | 30.
    const LPARAM at = MAKELPARAM(30, 40);
    // Coordinates are signed 16-bit values: -5 is stored as 0xFFFB, and 70000 is held at 32767
    // (0x7FFF) instead of wrapping. Only a click number of exactly 2 gives the double-click
    // message. Each change of focus gives two messages, WM_ACTIVATE first.
    const TranslationCase cases[] = {
        {"left click",
         {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 30, 40),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 30, 40)},
         {{WM_LBUTTONDOWN, 0, static_cast<uint32_t>(at)}, {WM_LBUTTONUP, 0, static_cast<uint32_t>(at)}}},
        {"second click is a double click, third a plain press",
         {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 30, 40),
          Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 30, 40)},
         {{WM_RBUTTONDBLCLK, 0, static_cast<uint32_t>(at)}, {WM_RBUTTONDOWN, 0, static_cast<uint32_t>(at)}}},
        {"middle button",
         {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 30, 40)},
         {{WM_MBUTTONUP, 0, static_cast<uint32_t>(at)}}},
        {"side buttons have no message", {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 30, 40)}, {}},
        {"a position left of the window stays negative",
         {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, -5, 70000)},
         {{WM_LBUTTONUP, 0, static_cast<uint32_t>(MAKELPARAM(0xFFFB, 0x7FFF))}}},
        {"focus",
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         {{WM_ACTIVATE, WA_ACTIVE, 0},
          {WM_SETFOCUS, 0, 0},
          {WM_ACTIVATE, WA_INACTIVE, 0},
          {WM_KILLFOCUS, 0, 0}}},
        {"close", {WindowEvent(SDL_WINDOWEVENT_CLOSE)}, {{WM_CLOSE, 0, 0}}},
        {"other window events say nothing", {WindowEvent(SDL_WINDOWEVENT_MOVED)}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(c.events), c.expected) << c.name;

    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 7;
    motion.motion.y = 9;
    // SDL's button mask has to be translated to the MK_ flags, whose bits are not the same for the
    // right button.
    motion.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    EXPECT_EQ(Translate({motion}),
              (std::vector<Message>{{WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 9u << 16 | 7}}));

    SDL_Event wheel{};
    wheel.wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    const std::vector<Message> down = Translate({wheel});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].message, WM_MOUSEWHEEL);
    // One notch is 120, so two notches towards the user give -240. The high word is unsigned,
    // hence the cast before comparing.
    EXPECT_EQ(static_cast<int16_t>(HIWORD(down[0].wParam)), -240);
    // Flipped means that SDL reports the opposite sign, so the same -2 now counts as +2 notches.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    EXPECT_EQ(static_cast<int16_t>(HIWORD(Translate({wheel})[0].wParam)), 240);
    wheel.wheel.y = 0;
    EXPECT_TRUE(Translate({wheel}).empty()) << "a sideways scroll";
}

SDL_Event Wheel(int x, int y) {
    SDL_Event event{};
    event.wheel.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    return event;
}

TEST(DesktopInput, TheWheelsPositionIsOnTheScreen) {
    // The origin is added before the limit is applied: 200 + 30 = 230 and 100 + 40 = 140. In the
    // third row both sums are -20, stored as 0xFFEC. In the last, 33000 and -33000 stop at 0x7FFF
    // and 0x8000.
    const struct {
        const char* name;
        POINT origin;
        int x, y;
        uint32_t lParam;
    } cases[] = {
        {"a window at the screen's corner", {0, 0}, 30, 40, 40u << 16 | 30},
        {"the window's position is added", {200, 100}, 30, 40, 140u << 16 | 230},
        {"a window partly left of and above the screen",
         {-50, -60},
         30,
         40,
         static_cast<uint32_t>(MAKELPARAM(0xFFEC, 0xFFEC))},
        {"a position beyond the coordinates' range stays at their end",
         {32000, -32000},
         1000,
         -1000,
         static_cast<uint32_t>(MAKELPARAM(0x7FFF, 0x8000))},
    };
    for (const auto& c : cases) {
        const std::vector<Message> got = Translate({Wheel(c.x, c.y)}, c.origin);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].lParam, c.lParam) << c.name;
    }
    // Every other mouse message stays in the client area's coordinates.
    const std::vector<Message> click =
        Translate({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 30, 40)}, {200, 100});
    ASSERT_EQ(click.size(), 1u);
    EXPECT_EQ(click[0].lParam, 40u << 16 | 30);
}

// A French keyboard: the key where a US board has Q types A, and the other way round.
SDL_Keycode FrenchKeyOf(SDL_Scancode code) {
    // Covers just the keys that need an answer here; any other place on the keyboard, F24
    // included, counts as having no key code.
    switch (code) {
    case SDL_SCANCODE_Q:
        return SDLK_a;
    case SDL_SCANCODE_A:
        return SDLK_q;
    case SDL_SCANCODE_SPACE:
        return SDLK_SPACE;
    case SDL_SCANCODE_RSHIFT:
        return SDLK_RSHIFT;
    default:
        return SDLK_UNKNOWN;
    }
}

TEST(DesktopInput, HeldKeysAndButtonsByVirtualKey) {
    // The question is asked by virtual key but the keyboard is stored by scancode, so the layout
    // decides: holding the place SDL calls Q gives SDLK_a, and 'A' is held while 'Q' is not. The
    // F24 row asks for virtual key 0, which must not match a key merely because that key has no
    // code either.
    const struct {
        const char* name;
        std::vector<SDL_Scancode> keys;
        uint32_t buttons;
        int virtualKey;
        bool held;
    } cases[] = {
        {"space", {SDL_SCANCODE_SPACE}, 0, VK_SPACE, true},
        {"space not held", {SDL_SCANCODE_A}, 0, VK_SPACE, false},
        {"a letter follows the layout", {SDL_SCANCODE_Q}, 0, 'A', true},
        {"the letter's own place is another letter", {SDL_SCANCODE_Q}, 0, 'Q', false},
        {"right shift is Shift", {SDL_SCANCODE_RSHIFT}, 0, 0x10, true},
        {"left button", {}, SDL_BUTTON_LMASK, VK_LBUTTON, true},
        {"right button is not the left one", {}, SDL_BUTTON_RMASK, VK_LBUTTON, false},
        {"right button", {}, SDL_BUTTON_RMASK, VK_RBUTTON, true},
        {"middle button", {}, SDL_BUTTON_MMASK, VK_MBUTTON, true},
        {"a button is no key", {}, SDL_BUTTON_LMASK, VK_SPACE, false},
        {"a key with no code matches no code", {SDL_SCANCODE_F24}, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Indexed by scancode, with nonzero for held, the form in which SDL hands out its keyboard
        // state. Passing the layout as a function keeps the result independent of the machine
        // running the test.
        Uint8 keyboard[SDL_NUM_SCANCODES] = {};
        for (SDL_Scancode key : c.keys)
            keyboard[key] = 1;
        EXPECT_EQ(win32::VirtualKeyHeld(c.virtualKey, keyboard, SDL_NUM_SCANCODES, c.buttons, &FrenchKeyOf),
                  c.held)
            << c.name;
    }
    // With no array and a count of 0, a key must count as released without the array being read.
    EXPECT_FALSE(win32::VirtualKeyHeld(VK_SPACE, nullptr, 0, 0, &FrenchKeyOf)) << "no keyboard state";
}

} // namespace

// Desktop events turned into the window messages a Win32 window procedure reads: virtual-key codes
// with their lParam bits, characters in the game's code page, mouse positions and buttons, the
// wheel, focus and close.
#pragma once

#include "win32.h"

#include <SDL.h>

#include <deque>

constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;

namespace win32 {

// The virtual-key code of a desktop key; 0 for keys the game has no code for.
WIN32_CXX_API UINT VirtualKeyOf(SDL_Keycode key);

// The game's character code of one Unicode character (code page 1251: ASCII as is, Cyrillic
// U+0410..U+044F at 0xC0..0xFF, U+0401/U+0451 at 0xA8/0xB8); 0 for characters it cannot hold.
WIN32_CXX_API UINT CodePageCharacter(uint32_t codePoint);

// Appends the messages one desktop event means for `window`. A held key's repeats fold into the
// repeat count of its key-down message still at the end of the queue, so a flood of a held key that
// types nothing (an arrow, say) leaves one message; typed characters all arrive. `windowOrigin` is
// where the window's client area starts on the screen: the wheel's position is a screen position,
// every other one is the client area's own.
WIN32_CXX_API void TranslateDesktopEvent(const SDL_Event& event, HWND window, std::deque<MSG>& queue,
                                         POINT windowOrigin = {0, 0});

// Whether `virtualKey` is held: a mouse button among `mouseButtons` (SDL's button mask), or a key
// pressed in `keyboard` (SDL's state, by scancode) whose key in the current layout has that code.
using KeyOfScancode = SDL_Keycode (*)(SDL_Scancode);
WIN32_CXX_API bool VirtualKeyHeld(int virtualKey, const Uint8* keyboard, int scancodes, uint32_t mouseButtons,
                                  KeyOfScancode keyOf = &SDL_GetKeyFromScancode);

} // namespace win32

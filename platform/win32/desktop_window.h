// The desktop window behind the first top-level window, where a display exists: it shows what the
// device presents and hands back the desktop's input. Without a display, or with QM_HEADLESS=1, none
// opens and every call here does nothing. Calls come from the thread that created the window.
#pragma once

#include "win32.h"

#include <deque>
#include <string>

namespace desktop {

// Opens the desktop window for `window` unless one is open already; false when it stays headless.
bool Open(HWND window, const char* title, int width, int height);
bool IsShownIn(HWND window);
void Close(HWND window);
void Resize(HWND window, int width, int height);
void Show(HWND window, int command);
// Moves the desktop's pending events into `queue` as messages. A display that went away ends the
// desktop window: a line on standard error says so and the window gets WM_CLOSE.
void Pump(std::deque<MSG>& queue);
// Whether the desktop holds `virtualKey` (a key or a mouse button) down now; false with no desktop
// window, or when called from another thread than the window's.
bool KeyHeld(int virtualKey);
// Shows A8R8G8B8 pixels, scaled to the window.
void ShowPixels(HWND window, const void* pixels, int width, int height, int pitch);

// The desktop clipboard's text; false when no desktop window is open.
bool ReadClipboard(std::string* text);
bool WriteClipboard(const std::string& text);

} // namespace desktop

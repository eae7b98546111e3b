// Controls of the Win32 stand-in that have no Windows counterpart: sinks, records and clocks for
// the engine and for tests.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

namespace win32 {

struct ShownMessageBox {
    std::string text;
    std::string caption;
};

using MessageBoxSink = void (*)(const char* caption, const char* text);
// The engine routes message boxes into its log through this; the stand-in knows nothing of it.
WIN32_CXX_API void SetMessageBoxSink(MessageBoxSink sink);
WIN32_CXX_API void SetMessageBoxReply(int reply);
// Every box shown so far, oldest first.
WIN32_CXX_API std::vector<ShownMessageBox> ShownMessageBoxes();

// Replaces the wall clock (100 ns units since 1601-01-01); nullptr restores the system clock.
using FileTimeSource = int64_t (*)();
WIN32_CXX_API FileTimeSource SetFileTimeSource(FileTimeSource source);

// Addresses ShellExecuteA accepted, oldest first. While recording only, nothing is started.
WIN32_CXX_API void SetShellExecuteRecordOnly(bool recordOnly);
WIN32_CXX_API std::vector<std::string> OpenedAddresses();

// The window's state as the engine left it.
struct WindowState {
    std::string className;
    std::string title;
    DWORD style;
    int x, y, width, height;
    int showCommand;
    bool destroyed;
};
WIN32_CXX_API bool GetWindowState(HWND window, WindowState* state);
// Every window created so far, destroyed ones included, oldest first.
WIN32_CXX_API std::vector<HWND> AllWindows();
WIN32_CXX_API RECT LastCursorClip();

// Holds a key down (or lets it go) for GetAsyncKeyState.
WIN32_CXX_API void SetAsyncKeyDown(int virtualKey, bool down);

// Shows A8R8G8B8 pixels in the window's desktop window, if it has one (the device's Present calls this).
WIN32_CXX_API void ShowPresentedPixels(HWND window, const void* pixels, int width, int height, int pitch);
// True while the window shows on the desktop (a display exists and QM_HEADLESS is not 1).
WIN32_CXX_API bool ShownOnDesktop(HWND window);

// Frames seen so far: one frame ends each time PeekMessageA finds the queue empty.
WIN32_CXX_API int FrameCount();

// While unavailable, OpenClipboard fails, as when another program holds the clipboard.
WIN32_CXX_API void SetClipboardAvailable(bool available);
// The clipboard's plain text (empty when it holds none), and a way to place some, for tests.
WIN32_CXX_API std::string ClipboardText();
WIN32_CXX_API void SetClipboardText(const std::string& text);
// The largest block GlobalAlloc hands out; larger requests fail (for tests of failed allocations).
WIN32_CXX_API void SetGlobalAllocLimit(SIZE_T bytes);
// Empties the clipboard and makes it available again with the default allocation limit.
WIN32_CXX_API void ResetClipboard();

// Forgets every window, queued message, record and counter (for tests).
WIN32_CXX_API void ResetStandIn();

} // namespace win32

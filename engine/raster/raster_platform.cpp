// The default window calls of the raster back end.
#include "raster/raster_platform.h"

#include "win32.h"

namespace {

// Keeps a changeable table of window functions that starts as a copy of constant Win32 defaults.
// RasterWindow returns it by reference, so a caller can replace single entries, and
// RasterResetWindowCalls copies the defaults back.
bool WindowExists(HWND window) {
    return IsWindow(window) != FALSE;
}

void ResizeWindow(HWND window, int width, int height) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
}

void ShowMessageBox(HWND owner, const char* text, const char* caption) {
    MessageBoxA(owner, text, caption, MB_OK);
}

constexpr RasterWindowCalls defaultCalls{&WindowExists, &ResizeWindow, &ShowMessageBox};
RasterWindowCalls calls = defaultCalls;

} // namespace

RasterWindowCalls& RasterWindow() {
    return calls;
}

void RasterResetWindowCalls() {
    calls = defaultCalls;
}

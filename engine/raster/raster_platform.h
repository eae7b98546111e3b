// The window calls the raster back end makes, behind a seam so the engine can point them at the
// platform's window code and tests can record them.
#pragma once

#include "win32/win_types.h"

struct RasterWindowCalls {
    // IsWindow: whether the window still exists (Present does nothing otherwise).
    bool (*isWindow)(HWND window);
    // SetWindowPos to the full-screen size, keeping position and Z order, without redrawing.
    void (*resizeWindow)(HWND window, int width, int height);
    // MessageBoxA with the owner, text and caption and no style flags.
    void (*messageBox)(HWND owner, const char* text, const char* caption);
};

// The calls in use; by default the platform's own window calls.
RasterWindowCalls& RasterWindow();
// Restores those defaults.
void RasterResetWindowCalls();

// The display step of engine set-up (fonts, window mode, resolution, device) and the engine's answer
// to a new back-buffer size.
#pragma once

#include "win_types.h"

// Adds every "Font/*.ttf" of the resource tree, picks full screen or windowed from the local saved
// data and the launcher's wish, picks the full-screen size, creates the device, and makes sure the
// renderer switches exist in the local saved data.
void SetUpRaster(HWND window, bool windowed);

// Installed as the raster state's resolution-change callback: resizes the scaled render targets,
// sets the cursor again and lets the scenario refresh its map sections.
void OnResolutionChanged();

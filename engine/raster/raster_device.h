// The device life cycle: set-up, the frame bracket, lost devices and resets, take-down, and the
// geometry of the window against the back buffer.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstdint>

// Creates the device for the window on the calling thread, which becomes the render thread, and
// everything that depends on it. Missing capabilities end the process (RasterFatalMessage).
void RasterSetUp(HWND window);
// Releases what set-up made, then the device and the Direct3D object.
void RasterTakeDown();

// Once per frame before drawing: false while the device is lost (the frame draws nothing); resets
// the device as soon as it can be reset.
bool CheckForRestore();
// Resets the device with the stored presentation parameters; a failure is logged and the device
// stays lost.
void RasterReset();

// Nested: only the outermost pair reaches the device.
void RasterBeginScene();
void RasterEndScene();
// Presents the back buffer; a window smaller than the back buffer shows its centre.
void RasterPresent();

// The window's client size, each held to 0 .. the back-buffer size.
void RasterSetClientSize(int32_t width, int32_t height);

struct RasterClipPoint {
    float x;
    float y;
};
// Clip-space position of a window pixel (centred in a back buffer larger than the window).
RasterClipPoint RasterScreenToClip(int32_t x, int32_t y);
// Clip-space position of a back-buffer pixel.
RasterClipPoint RasterPixelToClip(float x, float y);
RasterClipPoint RasterPixelToClip(int32_t x, int32_t y);
float RasterPixelToClipX(float x);
float RasterPixelToClipY(float y);

// The render thread: the one thread allowed to call the device, recorded when the device is set up.
#pragma once

#include <cstdint>

// The calling thread's id; never 0, which stands for "no render thread yet".
uint32_t RasterCurrentThreadId();
// Records the calling thread as the render thread.
void RasterSetRenderThread();
// Throws bad_thread unless the calling thread is the render thread.
void RasterCheckRenderThread();
bool RasterOnRenderThread();
// Forgets the render thread, as a freshly loaded library has none (tests build the raster anew).
void RasterClearRenderThread();

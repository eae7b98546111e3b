// The frame bracket, Present, and the window and back-buffer geometry.
#include "raster/g_surface.h"
#include "raster/raster_device.h"

#include "base/engine_log.h"
#include "raster/raster_device_access.h"
#include "raster/raster_platform.h"

#include <algorithm>

// Opens and closes the device's scene, shows the back buffer, and turns pixel positions into clip
// space. A counter in the raster state lets scenes nest, so only the outermost begin and end reach
// the device. The client size, kept within the back buffer's, decides which centred part is
// presented and how far screen positions are shifted, so both follow the same offset.
void RasterBeginScene() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    RasterState& r = Raster();
    if (r.sceneDepth == 0 && device && FAILED(device->BeginScene()))
        engine_log << "Raster Error BeginScene Failed" << std::endl;
    ++r.sceneDepth;
}

void RasterEndScene() {
    RasterState& r = Raster();
    // An end without a begin stops here, before the decrement could take the counter past zero.
    if (r.sceneDepth == 0) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (--r.sceneDepth == 0 && device && FAILED(device->EndScene()))
        engine_log << "Raster Error EndScene Failed" << std::endl;
}

void RasterPresent() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    // Runs before the early return, so pending surfaces are released even when nothing can be
    // presented.
    RasterReleasePendingSurfaces();
    RasterState& r = Raster();
    if (!device || !RasterWindow().isWindow(r.window)) return;
    HRESULT result;
    if (r.windowed && (r.clientWidth != r.backBufferWidth || r.clientHeight != r.backBufferHeight)) {
        // A 1920-wide back buffer with a 1280-wide client gives 320 to 1600: the same width as the
        // destination, so nothing is stretched.
        const RECT source{static_cast<LONG>((r.backBufferWidth - r.clientWidth) / 2),
                          static_cast<LONG>((r.backBufferHeight - r.clientHeight) / 2),
                          static_cast<LONG>((r.clientWidth + r.backBufferWidth) / 2),
                          static_cast<LONG>((r.clientHeight + r.backBufferHeight) / 2)};
        const RECT destination{0, 0, static_cast<LONG>(r.clientWidth), static_cast<LONG>(r.clientHeight)};
        result = device->Present(&source, &destination, nullptr, nullptr);
    } else {
        result = device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    if (FAILED(result)) engine_log << "Raster Error Present Failed" << std::endl;
}

void RasterSetClientSize(int32_t width, int32_t height) {
    RasterState& r = Raster();
    // The upper limit keeps the unsigned subtractions in RasterPresent and RasterScreenToClip from
    // wrapping.
    r.clientWidth = static_cast<uint32_t>(std::clamp<int64_t>(width, 0, r.backBufferWidth));
    r.clientHeight = static_cast<uint32_t>(std::clamp<int64_t>(height, 0, r.backBufferHeight));
}

float RasterPixelToClipX(float x) {
    // Direct3D 9 has pixel centres at whole coordinates, hence the half pixel: at width 800, x = 0
    // gives -1.00125.
    return (x - 0.5f) * 2.0f / static_cast<float>(Raster().backBufferWidth) - 1.0f;
}

float RasterPixelToClipY(float y) {
    // The factor is negative because clip y grows upwards.
    return (y - 0.5f) * -2.0f / static_cast<float>(Raster().backBufferHeight) + 1.0f;
}

RasterClipPoint RasterPixelToClip(float x, float y) {
    return {RasterPixelToClipX(x), RasterPixelToClipY(y)};
}

RasterClipPoint RasterPixelToClip(int32_t x, int32_t y) {
    return RasterPixelToClip(static_cast<float>(x), static_cast<float>(y));
}

RasterClipPoint RasterScreenToClip(int32_t x, int32_t y) {
    const RasterState& r = Raster();
    const int64_t px = x + int64_t{(r.backBufferWidth - r.clientWidth) / 2};
    const int64_t py = y + int64_t{(r.backBufferHeight - r.clientHeight) / 2};
    return RasterPixelToClip(static_cast<float>(px), static_cast<float>(py));
}

// The default window calls of the raster back end.
#include "raster/raster_platform.h"

#include "engine_log.h"

namespace {

bool HandleExists(HWND window) {
    return window != nullptr;
}

void IgnoreResize(HWND, int, int) {}

void LogMessageBox(HWND, const char* text, const char* caption) {
    engine_log << "MessageBox " << caption << ": " << text << std::endl;
}

constexpr RasterWindowCalls defaultCalls{&HandleExists, &IgnoreResize, &LogMessageBox};
RasterWindowCalls calls = defaultCalls;

} // namespace

RasterWindowCalls& RasterWindow() {
    return calls;
}

void RasterResetWindowCalls() {
    calls = defaultCalls;
}

// The recorded render thread and the check every device-reaching raster operation makes.
#include "raster/render_thread.h"

#include "raster/bad_thread.h"

#include <atomic>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Written once at set-up before any other thread can reach the raster, read afterwards.
std::atomic<uint32_t> renderThread{0};
} // namespace

uint32_t RasterCurrentThreadId() {
    // Asked once per thread: the check runs before every device call, and a system call each time
    // would cost more than the call it guards.
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

void RasterSetRenderThread() {
    renderThread.store(RasterCurrentThreadId(), std::memory_order_release);
}

bool RasterOnRenderThread() {
    return RasterCurrentThreadId() == renderThread.load(std::memory_order_acquire);
}

void RasterCheckRenderThread() {
    if (!RasterOnRenderThread()) throw bad_thread{};
}

void RasterClearRenderThread() {
    renderThread.store(0, std::memory_order_release);
}

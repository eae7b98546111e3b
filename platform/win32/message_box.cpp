// Message boxes: recorded, written to standard error and to the engine's sink; they never block.
#include "win32.h"
#include "win32_standin.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
std::mutex lock;
std::vector<win32::ShownMessageBox> shown;
std::atomic<win32::MessageBoxSink> sink{nullptr};
std::atomic<int> reply{IDOK};
} // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // Null becomes an empty string because neither std::string nor the %s below may be given a
    // null pointer.
    const char* safeText = text ? text : "";
    const char* safeCaption = caption ? caption : "";
    {
        // The lock covers the record alone and is released before the sink runs, so a sink may
        // call ShownMessageBoxes without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> guard(lock);
        shown.push_back({safeText, safeCaption});
    }
    std::fprintf(stderr, "[%s] %s\n", safeCaption, safeText);
    // One load serves both the test and the call, so a sink cleared in between cannot lead to a
    // call through null.
    if (win32::MessageBoxSink target = sink.load()) target(safeCaption, safeText);
    return reply.load();
}

namespace win32 {

void SetMessageBoxSink(MessageBoxSink target) {
    sink.store(target);
}
void SetMessageBoxReply(int value) {
    reply.store(value);
}

std::vector<ShownMessageBox> ShownMessageBoxes() {
    std::lock_guard<std::mutex> guard(lock);
    return shown;
}

void ResetMessageBoxes() {
    std::lock_guard<std::mutex> guard(lock);
    shown.clear();
    sink.store(nullptr);
    reply.store(IDOK);
}

} // namespace win32

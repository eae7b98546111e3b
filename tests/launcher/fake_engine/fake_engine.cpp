// A recording double of the engine library: a few exports that write what they were called with.
#include "quellmar_api.h"
#include "win32.h"

#include <string>

namespace {
// Each engine call below appends its name and chosen arguments to one string, which a test reads
// through FakeEngine_Calls and compares whole, so order counts as much as content.
// FakeEngine_Reset starts a fresh record and picks the frame in which the window is to close.
// Quellmar_SetUp keeps the window handle, Quellmar_StartFrame counts, and Quellmar_Run posts the
// close to that window when the count matches.
std::string calls;
HWND gameWindow = nullptr;
int frame = 0;
int closeInFrame = -1;
bool setUpFails = false;

void Record(const std::string& call) {
    calls += call + ";";
}
std::string Number(long long value) {
    return std::to_string(value);
}
} // namespace

// The pointer leads into the live record: the next recorded call or reset may invalidate it, so
// the text has to be copied before then.
extern "C" __attribute__((visibility("default"))) const char* FakeEngine_Calls() {
    return calls.c_str();
}
// With -1 no frame closes the window, because the count starts at 0 and only rises. A forced
// set-up failure is cleared too, so FakeEngine_FailSetUp has to come after the reset.
extern "C" __attribute__((visibility("default"))) void FakeEngine_Reset(int closeDuringFrame) {
    calls.clear();
    frame = 0;
    closeInFrame = closeDuringFrame;
    setUpFails = false;
}
extern "C" __attribute__((visibility("default"))) void FakeEngine_FailSetUp() {
    setUpFails = true;
}

int32_t Quellmar_SetUp(int32_t buildMode, HWND window, int32_t windowed, const char* scenario,
                       int32_t playIntro, int32_t editorMode) {
    gameWindow = window;
    // A handle's value is not predictable, so the record says only whether there is one, as 1 or
    // 0.
    Record("SetUp(" + Number(buildMode) + "," + Number(window != nullptr) + "," + Number(windowed) + "," +
           scenario + "," + Number(playIntro) + "," + Number(editorMode) + ")");
    return setUpFails ? 0 : 1;
}
void Quellmar_TakeDown() {
    Record("TakeDown");
}
void Quellmar_StartFrame() {
    Record("StartFrame" + Number(++frame));
}
void Quellmar_Run() {
    Record("Run");
    // The user closes the window: the message waits in the queue for this frame's drain.
    if (frame == closeInFrame) PostMessageA(gameWindow, WM_CLOSE, 0, 0);
}
void Quellmar_EndFrame() {
    Record("EndFrame");
}
void Quellmar_KeyDown(uint32_t key, int32_t) {
    Record("KeyDown(" + Number(key) + ")");
}
void Quellmar_KeyUp(uint32_t key, int32_t) {
    Record("KeyUp(" + Number(key) + ")");
}
void Quellmar_KeyPress(uint32_t code, int32_t) {
    Record("KeyPress(" + Number(code) + ")");
}
void Quellmar_MouseMove(uint32_t, int32_t lParam) {
    Record("MouseMove(" + Number(lParam) + ")");
}
void Quellmar_MouseWheel(uint32_t wParam, int32_t) {
    Record("MouseWheel(" + Number(wParam) + ")");
}
void Quellmar_MouseDown(int32_t button, uint32_t, int32_t) {
    Record("MouseDown(" + Number(button) + ")");
}
void Quellmar_MouseUp(int32_t button, uint32_t, int32_t) {
    Record("MouseUp(" + Number(button) + ")");
}
void Quellmar_MouseDouble(int32_t button, uint32_t, int32_t) {
    Record("MouseDouble(" + Number(button) + ")");
}
void Quellmar_SetAppActive(int32_t active) {
    Record("SetAppActive(" + Number(active) + ")");
}
void Quellmar_ScreenShot() {
    Record("ScreenShot");
}
void Quellmar_WritePathMapFile() {
    Record("WritePathMapFile");
}

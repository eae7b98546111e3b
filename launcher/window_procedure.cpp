// The game window's procedure: window input becomes engine input calls.
#include "engine_calls.h"
#include "launcher.h"

// Turns window messages into calls on the engine's bound exports, and the window's destruction
// into the flag that stops the frame loop. RunFrames clears the flag before its first frame and
// tests it after draining messages and again after EndFrame. Messages without a case of their own
// go to DefWindowProcA.
bool launcherQuitFlag = false;

namespace {

constexpr WPARAM virtualKeyF1 = 112;
constexpr WPARAM virtualKeyF6 = 117;

// Code page 1251 puts the Cyrillic letters at 0xC0..0xFF; they become U+0410..U+044F.
uint32_t CharacterCode(WPARAM wParam) {
    // 0xC0 + 0x350 gives 0x410 and 0xFF + 0x350 gives 0x44F; lower codes pass unchanged.
    return wParam < 0xC0 ? static_cast<uint32_t>(wParam) : static_cast<uint32_t>(wParam + 0x350);
}

// Window-message parameters cross the export boundary as their 32-bit values.
uint32_t Word32(WPARAM value) {
    return static_cast<uint32_t>(value);
}
// Mouse messages pack x and y into the low 32 bits, so narrowing loses neither.
int32_t Long32(LPARAM value) {
    return static_cast<int32_t>(value);
}

} // namespace

LRESULT LauncherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        launcherQuitFlag = true;
        return 0;
    case WM_SIZE: {
        // ClipCursor expects screen coordinates; the client size fits because the launcher creates
        // a borderless popup at 0, 0.
        const RECT clip{0, 0, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam))};
        ClipCursor(&clip);
        return 0;
    }
    case WM_ACTIVATE:
        // The low word is zero only on deactivation; activation by click or otherwise becomes 1.
        CALL_ENGINE(SetAppActive, LOWORD(wParam) != 0 ? 1 : 0);
        return 0;
    case WM_CLOSE:
        // DestroyWindow sends WM_DESTROY back into this procedure before it returns, which sets
        // the quit flag.
        DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND:
        // Nonzero claims the background is erased, so the class brush is not painted over the
        // frame.
        return 1;
    case WM_KEYDOWN:
        CALL_ENGINE(KeyDown, Word32(wParam), Long32(lParam));
        return 0;
    case WM_KEYUP:
        CALL_ENGINE(KeyUp, Word32(wParam), Long32(lParam));
        // Acting on release gives one screenshot per press, since a held key repeats WM_KEYDOWN.
        if (wParam == virtualKeyF1) CALL_ENGINE(ScreenShot);
        if (wParam == virtualKeyF6) CALL_ENGINE(WritePathMapFile);
        return 0;
    case WM_CHAR:
        CALL_ENGINE(KeyPress, CharacterCode(wParam), Long32(lParam));
        return 0;
    case WM_MOUSEMOVE:
        CALL_ENGINE(MouseMove, Word32(wParam), Long32(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        CALL_ENGINE(MouseWheel, Word32(wParam), Long32(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        CALL_ENGINE(MouseDown, 0, Word32(wParam), Long32(lParam));
        return 0;
    case WM_LBUTTONUP:
        CALL_ENGINE(MouseUp, 0, Word32(wParam), Long32(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        // Arrives in place of the second button-down, because the window class has CS_DBLCLKS.
        CALL_ENGINE(MouseDouble, 0, Word32(wParam), Long32(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        CALL_ENGINE(MouseDown, 2, Word32(wParam), Long32(lParam));
        return 0;
    case WM_RBUTTONUP:
        CALL_ENGINE(MouseUp, 2, Word32(wParam), Long32(lParam));
        return 0;
    case WM_RBUTTONDBLCLK:
        CALL_ENGINE(MouseDouble, 2, Word32(wParam), Long32(lParam));
        return 0;
    case WM_MBUTTONDOWN:
        CALL_ENGINE(MouseDown, 1, Word32(wParam), Long32(lParam));
        return 0;
    case WM_MBUTTONUP:
        CALL_ENGINE(MouseUp, 1, Word32(wParam), Long32(lParam));
        return 0;
    case WM_MBUTTONDBLCLK:
        CALL_ENGINE(MouseDouble, 1, Word32(wParam), Long32(lParam));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The Win32 stand-in: the subset of kernel and user services the launcher and the engine call,
// under their Windows names. Where a display exists (and QM_HEADLESS is not 1) the first top-level
// window shows on the desktop and receives its input; otherwise it is headless. Messages also come
// from tests, from an input script (QM_INPUT_SCRIPT) or from the engine, and QM_WINDOW_FRAMES closes
// the window after that many frames.
#pragma once

#include "win_types.h"

#define WIN32_API extern "C" __attribute__((visibility("default")))
#define WIN32_CXX_API __attribute__((visibility("default")))

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using FARPROC = void (*)();

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;

constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;

constexpr UINT CS_DBLCLKS = 0x0008;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr int COLOR_WINDOW = 5;

constexpr UINT MB_OK = 0x00000000;

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_SPACE = 0x20;
constexpr int IDOK = 1;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(WORD primary, WORD sub) {
    return (static_cast<DWORD>(sub) << 10) | primary;
}

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Resource identifiers are small integers passed where a name is expected.
inline LPCSTR MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

constexpr WORD LOWORD(uintptr_t value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Dynamic libraries: "Name.dll" without a folder means libName.so beside the running executable.
WIN32_API HMODULE LoadLibraryA(LPCSTR fileName);
WIN32_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
WIN32_API BOOL FreeLibrary(HMODULE module);
WIN32_API DWORD GetLastError();
WIN32_API void SetLastError(DWORD code);
WIN32_API DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                               LPSTR buffer, DWORD size, void* arguments);
WIN32_API HLOCAL LocalFree(HLOCAL memory);

// Message boxes never block: they are recorded, written to standard error and to the installed sink.
WIN32_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Windows and their message queue.
WIN32_API ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
WIN32_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                               LPVOID param);
WIN32_API BOOL DestroyWindow(HWND window);
WIN32_API BOOL IsWindow(HWND window);
WIN32_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WIN32_API BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
WIN32_API BOOL TranslateMessage(const MSG* msg);
WIN32_API LRESULT DispatchMessageA(const MSG* msg);
WIN32_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WIN32_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WIN32_API BOOL ShowWindow(HWND window, int command);
WIN32_API HWND GetParent(HWND window);
// Non-zero while the key or mouse button is down on the desktop window, or set down by a test (a
// headless machine has no keyboard: only what tests set).
WIN32_API SHORT GetAsyncKeyState(int virtualKey);
WIN32_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
WIN32_API BOOL GetClientRect(HWND window, RECT* rect);
WIN32_API BOOL ClipCursor(const RECT* rect);
WIN32_API HICON LoadIconA(HINSTANCE instance, LPCSTR name);
WIN32_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
WIN32_API HCURSOR SetCursor(HCURSOR cursor);

// Threads and processors.
WIN32_API HANDLE GetCurrentThread();
WIN32_API HANDLE GetCurrentProcess();
WIN32_API DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
WIN32_API BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);

// The wall clock as a file time: 100 ns units since 1601-01-01.
WIN32_API void GetSystemTimeAsFileTime(FILETIME* time);

// Only "http://" and "https://" addresses are opened, without a shell; other texts fail.
WIN32_API HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                  int show);

// The local application-data folder: $QM_LOCAL_APPDATA, else $XDG_DATA_HOME, else ~/.local/share.
WIN32_API HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
WIN32_API BOOL CreateDirectoryA(LPCSTR path, void* security);

// Movable global memory, as the clipboard takes and hands out its data. GlobalAlloc fails (null)
// when the block cannot be had.
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
WIN32_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
WIN32_API LPVOID GlobalLock(HGLOBAL memory);
WIN32_API BOOL GlobalUnlock(HGLOBAL memory);
WIN32_API SIZE_T GlobalSize(HGLOBAL memory);
WIN32_API HGLOBAL GlobalFree(HGLOBAL memory);

// The clipboard, kept in the process; the plain-text format holds UTF-8 with a terminating zero. One
// opener at a time: OpenClipboard fails while it is open. The clipboard owns every block given to
// SetClipboardData and frees it when emptied.
constexpr UINT CF_TEXT = 1;
WIN32_API BOOL OpenClipboard(HWND owner);
WIN32_API BOOL CloseClipboard();
WIN32_API BOOL EmptyClipboard();
WIN32_API HANDLE SetClipboardData(UINT format, HANDLE memory);
WIN32_API HANDLE GetClipboardData(UINT format);
WIN32_API BOOL IsClipboardFormatAvailable(UINT format);

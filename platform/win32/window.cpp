// Windows and the process's message queue. A frame ends each time PeekMessageA finds the queue empty;
// scripted input and the auto-close after QM_WINDOW_FRAMES are posted at frame ends. The first
// top-level window shows on the desktop when a display exists; its input is fetched once a frame.
#include "desktop_window.h"
#include "win32.h"
#include "win32_standin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Keeps the window records and one message queue for the process, guarded by a single lock.
// RegisterClassExA must come before CreateWindowExA, which copies the class's procedure into the
// new record. Messages reach that procedure directly through SendMessageA, or through the queue,
// PeekMessageA and DispatchMessageA, which ends in SendMessageA too. PeekMessageA also drives
// time: when nothing matches even after pumping the desktop, it counts a frame and queues due
// input for later calls. A destroyed window keeps its record, so its handle can still be checked,
// until ResetWindows frees it.
struct HWND__ {
    WNDPROC procedure = nullptr;
    HWND parent = nullptr;
    win32::WindowState state{};
};

namespace {

struct ScriptedMessage {
    int frame;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WindowSystem {
    std::recursive_mutex lock;
    std::map<std::string, WNDPROC> classes;
    // Each record is allocated on its own because its address is the HWND; growth of the vector
    // must not move it.
    std::vector<std::unique_ptr<HWND__>> windows;
    std::deque<MSG> queue;
    RECT cursorClip{};
    int frames = 0;
    // -1 means no automatic close; PostFrameInput acts on values from 0 up.
    int closeAfterFrames = -1;
    bool closePosted = false;
    // Set by the first pump of a frame and cleared at the frame's end, which limits desktop::Pump
    // to one call per frame.
    bool desktopPumped = false;
    std::vector<ScriptedMessage> script;
    size_t nextScripted = 0;
    bool configured = false;
};

// The state is built on first use, so a call made during another file's static initialisation
// still finds it constructed.
WindowSystem& System() {
    static WindowSystem system;
    return system;
}

// Input script lines: "<frame> <message> <wParam> <lParam>", numbers in decimal or 0x hex.
std::vector<ScriptedMessage> ReadInputScript(const char* path) {
    std::vector<ScriptedMessage> script;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string frame, message, wParam, lParam;
        // Lines with fewer than four fields, blank ones included, are skipped along with those
        // starting with '#'. Base 0 lets each number choose its notation: "30 0x0100 0x20 0" posts
        // message 256 with wParam 32 at frame 30.
        if (!(fields >> frame >> message >> wParam >> lParam) || frame[0] == '#') continue;
        script.push_back({static_cast<int>(std::strtol(frame.c_str(), nullptr, 0)),
                          static_cast<UINT>(std::strtoul(message.c_str(), nullptr, 0)),
                          static_cast<WPARAM>(std::strtoull(wParam.c_str(), nullptr, 0)),
                          static_cast<LPARAM>(std::strtoll(lParam.c_str(), nullptr, 0))});
    }
    return script;
}

// A positive decimal count of at most a billion frames; anything else is refused on standard error
// (and the window then stays open), so a typo cannot silently mean "never" or "at once".
int FrameCountSetting(const char* text) {
    constexpr long largest = 1'000'000'000;
    long count = 0;
    // Empty text never enters the loop, so it has to be refused here.
    bool digits = *text != '\0';
    for (const char* c = text; *c; ++c) {
        // Testing the count before multiplying bounds it: at most 1,000,000,000 goes in, so at
        // most 10,000,000,009 comes out, which fits a 64-bit long. The range check after the loop
        // then refuses it.
        if (*c < '0' || *c > '9' || count > largest) {
            digits = false;
            break;
        }
        count = count * 10 + (*c - '0');
    }
    if (digits && count >= 1 && count <= largest) return static_cast<int>(count);
    std::fprintf(stderr, "QM_WINDOW_FRAMES=\"%s\" refused: give a whole number of frames from 1 to %ld\n",
                 text, largest);
    return -1;
}

// Reads the environment once, at the first window creation or peek, whichever comes first. Callers
// hold the lock. ResetWindows clears the flag, so later changes to the variables take effect after
// a reset.
void Configure(WindowSystem& system) {
    if (system.configured) return;
    system.configured = true;
    if (const char* frames = std::getenv("QM_WINDOW_FRAMES"))
        system.closeAfterFrames = FrameCountSetting(frames);
    if (const char* script = std::getenv("QM_INPUT_SCRIPT")) system.script = ReadInputScript(script);
}

HWND FirstLiveWindow(WindowSystem& system) {
    for (auto& window : system.windows)
        if (!window->state.destroyed) return window.get();
    return nullptr;
}

// The handle is only compared until it matches a record, so null or an unknown pointer gives false
// without being dereferenced. The functions below rely on this before they read through a handle.
bool IsLive(WindowSystem& system, HWND window) {
    for (auto& w : system.windows)
        if (w.get() == window) return !w->state.destroyed;
    return false;
}

// Called at each frame end, with the lock held.
void PostFrameInput(WindowSystem& system) {
    // The count rises first, so the first frame end is frame 1, and script entries for frame 0 and
    // frame 1 are both posted then.
    ++system.frames;
    system.desktopPumped = false;
    HWND target = FirstLiveWindow(system);
    // Without a live window the script position stays put; entries that fall due meanwhile are
    // posted together at the first frame end that finds a window.
    if (!target) return;
    // Entries are taken in file order and the loop stops at the first one not yet due: an entry
    // for frame 5 listed after one for frame 10 waits until frame 10.
    while (system.nextScripted < system.script.size() &&
           system.script[system.nextScripted].frame <= system.frames) {
        const ScriptedMessage& m = system.script[system.nextScripted++];
        system.queue.push_back(MSG{target, m.message, m.wParam, m.lParam, 0, {}});
    }
    // Frames count even while no window exists, so the limit may already be passed: with a limit
    // of 3 and a window created after frame 5, the close is posted at frame 6. It is posted once,
    // even if the window ignores it.
    if (system.closeAfterFrames >= 0 && system.frames >= system.closeAfterFrames && !system.closePosted) {
        system.closePosted = true;
        system.queue.push_back(MSG{target, WM_CLOSE, 0, 0, 0, {}});
    }
}

} // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    // Registering a name again replaces the procedure for later windows; existing ones keep the
    // copy taken at their creation.
    system.classes[windowClass->lpszClassName] = windowClass->lpfnWndProc;
    return static_cast<ATOM>(system.classes.size());
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU, HINSTANCE, LPVOID) {
    WindowSystem& system = System();
    HWND window;
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        Configure(system);
        // The null test comes first because the map lookup would build a std::string from the
        // pointer.
        auto found = className ? system.classes.find(className) : system.classes.end();
        if (found == system.classes.end()) return nullptr;
        auto record = std::make_unique<HWND__>();
        record->procedure = found->second;
        record->parent = parent;
        record->state = {className, title ? title : "",
                         style,     x,
                         y,         width,
                         height,    (style & WS_VISIBLE) ? SW_SHOW : SW_HIDE,
                         false};
        // The raw pointer is taken before the move empties record; the object itself stays at the
        // same address.
        window = record.get();
        system.windows.push_back(std::move(record));
        if (!parent) desktop::Open(window, title ? title : "", width, height);
    }
    // Sent once the record is listed, since SendMessageA ignores windows it cannot find, and after
    // the lock is released. The procedure's result is not looked at, so it cannot refuse the
    // creation.
    SendMessageA(window, WM_CREATE, 0, 0);
    return window;
}

BOOL DestroyWindow(HWND window) {
    WindowSystem& system = System();
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        if (!IsLive(system, window)) return FALSE;
    }
    // WM_DESTROY goes out while the window still counts as live; once destroyed is set,
    // SendMessageA would drop it.
    SendMessageA(window, WM_DESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    desktop::Close(window);
    window->state.destroyed = true;
    // Messages still queued for the window go too, including any posted while it handled
    // WM_DESTROY, so PeekMessageA never hands them out for a dead window.
    std::erase_if(system.queue, [window](const MSG& m) { return m.hwnd == window; });
    return TRUE;
}

BOOL IsWindow(HWND window) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    return IsLive(system, window) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    // A procedure that wants to stay open must handle WM_CLOSE itself and not pass it on to here.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT, UINT, UINT removeMessage) {
    if (!msg) return FALSE;
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    Configure(system);
    auto matches = [window](const MSG& m) { return window == nullptr || m.hwnd == window; };
    auto it = std::find_if(system.queue.begin(), system.queue.end(), matches);
    if (it == system.queue.end() && !system.desktopPumped) {
        // Once a frame, so that a stream of desktop events cannot keep the frame from ending.
        system.desktopPumped = true;
        desktop::Pump(system.queue);
        // The search starts afresh because adding to a deque invalidates its iterators.
        it = std::find_if(system.queue.begin(), system.queue.end(), matches);
    }
    // "Empty" means no match for the window asked for; messages for other windows may remain while
    // the frame ends. What PostFrameInput queues is left for the next call, so the caller gets its
    // FALSE and can run a frame.
    if (it == system.queue.end()) {
        PostFrameInput(system);
        return FALSE;
    }
    *msg = *it;
    // Without PM_REMOVE the message stays in place, so the same peek finds it again and the frame
    // cannot end.
    if (removeMessage & PM_REMOVE) system.queue.erase(it);
    return TRUE;
}

// Keyboard layouts do not exist here: input scripts and tests post WM_CHAR themselves.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    // SendMessageA checks the window again, so a message whose window was destroyed after the peek
    // is dropped and gives 0.
    return msg ? SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    // A null window is refused as well: each posted message needs a live window.
    if (!IsLive(system, window)) return FALSE;
    system.queue.push_back(MSG{window, message, wParam, lParam, 0, {}});
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        WindowSystem& system = System();
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        if (!IsLive(system, window)) return 0;
        procedure = window->procedure;
    }
    // The procedure runs without the lock: it may post, send or destroy in turn.
    return procedure(window, message, wParam, lParam);
}

HWND GetParent(HWND window) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    return IsLive(system, window) ? window->parent : nullptr;
}

BOOL ShowWindow(HWND window, int command) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    if (!IsLive(system, window)) return FALSE;
    // The result tells the earlier visibility, not success: the first call on a window created
    // without WS_VISIBLE returns FALSE. A minimised window counts as visible.
    const bool wasVisible = window->state.showCommand != SW_HIDE;
    window->state.showCommand = command;
    desktop::Show(window, command);
    return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    if (!IsLive(system, window)) return FALSE;
    window->state.x = x;
    window->state.y = y;
    window->state.width = width;
    window->state.height = height;
    desktop::Resize(window, width, height);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    if (!rect || !IsLive(system, window)) return FALSE;
    *rect = RECT{0, 0, window->state.width, window->state.height};
    return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    // Null lifts the clip and is stored as an all-zero rectangle, which LastCursorClip then
    // returns. The rectangle is only recorded here.
    system.cursorClip = rect ? *rect : RECT{};
    return TRUE;
}

// Icons and cursors are opaque tokens here: nothing is drawn.
HICON LoadIconA(HINSTANCE, LPCSTR name) {
    // The name pointer itself becomes the token, so IDI_APPLICATION yields a non-null handle with
    // the value 32512.
    return reinterpret_cast<HICON>(const_cast<char*>(name));
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}
HCURSOR SetCursor(HCURSOR cursor) {
    static HCURSOR current = nullptr;
    HCURSOR previous = current;
    current = cursor;
    return previous;
}

namespace win32 {

void ShowPresentedPixels(HWND window, const void* pixels, int width, int height, int pitch) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    if (IsLive(system, window)) desktop::ShowPixels(window, pixels, width, height, pitch);
}

bool ShownOnDesktop(HWND window) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    return IsLive(system, window) && desktop::IsShownIn(window);
}

// Searches the records directly, without IsLive, so a destroyed window can still be inspected.
// When the handle is unknown, state is left untouched.
bool GetWindowState(HWND window, WindowState* state) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    for (auto& w : system.windows)
        if (w.get() == window) {
            *state = w->state;
            return true;
        }
    return false;
}

std::vector<HWND> AllWindows() {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    std::vector<HWND> all;
    for (auto& w : system.windows)
        all.push_back(w.get());
    return all;
}

RECT LastCursorClip() {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    return system.cursorClip;
}

int FrameCount() {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    return system.frames;
}

void ResetWindows() {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    system.classes.clear();
    // The desktop side is closed before the records are freed, as it is given their addresses. No
    // WM_DESTROY is sent, and every earlier HWND is invalid afterwards.
    for (auto& window : system.windows)
        desktop::Close(window.get());
    system.windows.clear();
    system.desktopPumped = false;
    system.queue.clear();
    system.cursorClip = {};
    system.frames = 0;
    system.closePosted = false;
    system.nextScripted = 0;
    // Makes the next window creation or peek read the environment again; the limit and script are
    // cleared below because Configure leaves them alone when a variable is unset.
    system.configured = false;
    system.closeAfterFrames = -1;
    system.script.clear();
}

} // namespace win32

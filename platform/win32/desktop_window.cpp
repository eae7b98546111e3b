// The desktop window, made with SDL2. Xlib ends the process when the X server goes away; its I/O
// error handlers here let the call return instead, after which no SDL call is made again and the
// game window is closed, so the game takes itself down.
#include "desktop_window.h"

#include "desktop_input.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct Desktop {
    HWND owner = nullptr;
    SDL_Window* window = nullptr;
    std::thread::id thread;
    // Set once the window was told that the display went away.
    bool lossReported = false;
};

Desktop desktopState;
std::atomic<bool> displayGone{false};

int OnDisplayError(Display*) {
    displayGone = true;
    return 0;
}
void OnDisplayErrorExit(Display*, void*) {
    displayGone = true;
}

bool DisplayWanted() {
    const char* headless = std::getenv("QM_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void WatchDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(&OnDisplayError);
    XSetIOErrorExitHandler(info.info.x11.display, &OnDisplayErrorExit, nullptr);
}

// True while the window is open, usable from this thread and its display still there.
bool Usable(HWND window) {
    const Desktop& d = desktopState;
    return d.window && !displayGone && d.owner == window && d.thread == std::this_thread::get_id();
}

} // namespace

namespace desktop {

bool Open(HWND window, const char* title, int width, int height) {
    Desktop& d = desktopState;
    if (d.window || displayGone || !DisplayWanted()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "No desktop window (%s): the game runs headless\n", SDL_GetError());
        return false;
    }
    SDL_Window* made = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width > 0 ? width : 640, height > 0 ? height : 480, SDL_WINDOW_SHOWN);
    if (!made) {
        std::fprintf(stderr, "No desktop window (%s): the game runs headless\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    WatchDisplay(made);
    d.owner = window;
    d.window = made;
    d.thread = std::this_thread::get_id();
    SDL_StartTextInput();
    return true;
}

bool IsShownIn(HWND window) {
    return Usable(window);
}

void Close(HWND window) {
    Desktop& d = desktopState;
    if (d.owner != window || !d.window) return;
    // After the display went away nothing may talk to it; what SDL holds is left to the process's end.
    if (Usable(window)) {
        SDL_DestroyWindow(d.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    d.window = nullptr;
    d.owner = nullptr;
}

void Resize(HWND window, int width, int height) {
    if (!Usable(window) || width <= 0 || height <= 0) return;
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(desktopState.window, &shownWidth, &shownHeight);
    if (shownWidth != width || shownHeight != height) SDL_SetWindowSize(desktopState.window, width, height);
}

void Show(HWND window, int command) {
    if (!Usable(window)) return;
    SDL_Window* w = desktopState.window;
    if (command == SW_HIDE)
        SDL_HideWindow(w);
    else if (command == SW_MINIMIZE)
        SDL_MinimizeWindow(w);
    else {
        // The window keeps the back buffer's size, so its pixels are the presented ones.
        SDL_ShowWindow(w);
        if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
    }
}

void Pump(std::deque<MSG>& queue) {
    Desktop& d = desktopState;
    if (!d.window || d.thread != std::this_thread::get_id()) return;
    POINT origin{0, 0};
    if (Usable(d.owner)) SDL_GetWindowPosition(d.window, &origin.x, &origin.y);
    SDL_Event event;
    while (Usable(d.owner) && SDL_PollEvent(&event))
        win32::TranslateDesktopEvent(event, d.owner, queue, origin);
    // The loss may have shown in any call (a present, say); it is told once, here.
    if (displayGone && !d.lossReported) {
        d.lossReported = true;
        std::fprintf(stderr, "The display went away: the game window closes\n");
        queue.push_back(MSG{d.owner, WM_CLOSE, 0, 0, 0, {}});
    }
}

bool KeyHeld(int virtualKey) {
    if (!Usable(desktopState.owner)) return false;
    // A game polling keys between frames reads no messages, so the desktop's state is brought up to date
    // here; the events stay queued for the next Pump.
    SDL_PumpEvents();
    if (!Usable(desktopState.owner)) return false;
    int scancodes = 0;
    const Uint8* keyboard = SDL_GetKeyboardState(&scancodes);
    return win32::VirtualKeyHeld(virtualKey, keyboard, scancodes, SDL_GetMouseState(nullptr, nullptr));
}

void ShowPixels(HWND window, const void* pixels, int width, int height, int pitch) {
    if (!Usable(window) || !pixels || width <= 0 || height <= 0) return;
    // The window takes the size of what is presented (the display settings' resolution), so a pixel of
    // the window is a pixel of the front buffer and mouse positions need no scaling.
    Resize(window, width, height);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height, 32,
                                                             pitch, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* target = SDL_GetWindowSurface(desktopState.window);
    if (source && target) {
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        if (source->w == target->w && source->h == target->h)
            SDL_BlitSurface(source, nullptr, target, nullptr);
        else
            SDL_BlitScaled(source, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(desktopState.window);
    }
    SDL_FreeSurface(source);
}

bool ReadClipboard(std::string* text) {
    if (!Usable(desktopState.owner)) return false;
    char* held = SDL_GetClipboardText();
    *text = held ? held : "";
    SDL_free(held);
    return true;
}

bool WriteClipboard(const std::string& text) {
    if (!Usable(desktopState.owner)) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace desktop

// The launcher's whole run: options, engine library, window, frame loop, take-down.
#include "engine_calls.h"
#include "launcher.h"

#include <cstdlib>

namespace {

void ReportLoadFailure() {
    MessageBoxA(nullptr, "Quellmar couldn't be loaded", "Error", MB_OK);
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPSTR>(&text), 0, nullptr);
    MessageBoxA(nullptr, text ? text : "", "Error", MB_OK);
    LocalFree(text);
}

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = LauncherWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW));
    windowClass.lpszClassName = "qvgame";
    if (!RegisterClassExA(&windowClass)) std::exit(1);
}

// Frames run back to back; the quit flag seen after the drain ends the frame without EndFrame.
void RunFrames() {
    launcherQuitFlag = false;
    for (;;) {
        CALL_ENGINE(StartFrame);
        CALL_ENGINE(Run);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (launcherQuitFlag) break;
        CALL_ENGINE(EndFrame);
        if (launcherQuitFlag) break;
    }
}

// False when the engine reports that set-up could not go on (it has shown why); an unbound export is
// skipped like every other.
bool SetUpEngine(HWND window, const LaunchOptions& options) {
    const FARPROC slot = engineExports[EngineExport::SetUp];
    if (!slot) return true;
    return reinterpret_cast<decltype(&Quellmar_SetUp)>(slot)(0, window, options.windowed ? 1 : 0,
                                                             options.scenarioPath.c_str(),
                                                             options.playIntro ? 1 : 0, 0) != 0;
}

} // namespace

int LauncherMain(HINSTANCE instance, const std::string& commandLine) {
    return RunLauncher(instance, commandLine, "Quellmar.dll");
}

int RunLauncher(HINSTANCE instance, const std::string& commandLine, const char* engineLibrary) {
    const LaunchOptions options = ParseLaunchOptions(SplitCommandLine(commandLine));
    if (!options.go) return 0;

    HMODULE engine = LoadLibraryA(engineLibrary);
    if (!engine) {
        ReportLoadFailure();
        return 0;
    }
    BindEngineExports(engine);
    RegisterWindowClass(instance);
    HWND window = CreateWindowExA(0, "qvgame", "Banner Feuds Muster", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                  nullptr, nullptr, instance, nullptr);
    const bool setUp = SetUpEngine(window, options);
    // A failed set-up runs no frame: the engine is only taken down again, and the run fails.
    if (setUp)
        RunFrames();
    else
        DestroyWindow(window);
    CALL_ENGINE(TakeDown);
    engineExports = EngineExportTable{};
    FreeLibrary(engine);
    return setUp ? 0 : 1;
}

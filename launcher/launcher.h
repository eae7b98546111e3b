// The launcher program: command line, binding the engine's exports, the window and the frame loop.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

#include "export_names.h"

// One slot per engine export, in binding order.
enum class EngineExport : int {
#define QUELLMAR_ENUM(name) name,
    QUELLMAR_EXPORT_LIST(QUELLMAR_ENUM)
#undef QUELLMAR_ENUM
        Count
};
constexpr int EngineExportCount = static_cast<int>(EngineExport::Count);

// The slots hold the address GetProcAddress gave, or null for a missing export.
struct EngineExportTable {
    FARPROC slots[EngineExportCount] = {};

    FARPROC& operator[](EngineExport which) { return slots[static_cast<int>(which)]; }
};

// The name under which an export is looked up, such as "Quellmar_SetUp".
std::string EngineExportName(EngineExport which);

struct LaunchOptions {
    bool go = false;
    bool windowed = false;
    bool playIntro = true;
    std::string scenarioPath;
};

std::vector<std::string> SplitCommandLine(const std::string& text);
// Scans the tokens in order; "-s" pins the calling thread to the first processor at once.
LaunchOptions ParseLaunchOptions(const std::vector<std::string>& tokens);

// Process-wide, as the window procedure reaches them.
extern EngineExportTable engineExports;
extern bool launcherQuitFlag;

void BindEngineExports(HMODULE module);
LRESULT LauncherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// 0, or 1 when the engine's set-up could not go on.
int LauncherMain(HINSTANCE instance, const std::string& commandLine);
// LauncherMain with another engine library (tests run the launcher against a recording double).
int RunLauncher(HINSTANCE instance, const std::string& commandLine, const char* engineLibrary);

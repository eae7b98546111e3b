// Quellmar_SetUp and Quellmar_TakeDown for the subsystems that exist so far.
#include "audio/audio_device.h"
#include "core/engine_globals.h"
#include "core/export_guard.h"
#include "core/frame.h"
#include "core/frame_services.h"
#include "core/process_exit.h"
#include "quellmar_api.h"
#include "raknet/raknet_log.h"
#include "raster/raster_device.h"
#include "raster/raster_modules.h"
#include "raster/raster_state.h"
#include "stx/host_path.h"
#include "stx/pack_manager.h"
#include "win32.h"
#include "win32_standin.h"

#include <bit>
#include <filesystem>
#include <system_error>

namespace {

uint32_t CountProcessors() {
    DWORD_PTR processMask = 0, systemMask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
    return static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(processMask & 0xFFFFFFFFu)));
}

std::string UserFolder() {
    char appData[260] = ".";
    SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    std::error_code ignored;
    const bool development = std::filesystem::exists(stx::host_path(".svn"), ignored);
    return std::string(appData) + (development ? "\\qv_svn" : "\\qv");
}

void LogMessageBox(const char* caption, const char* text) {
    RunLoggingSafely([&] { engine_log << caption << ": " << text << std::endl; });
}

// The peer library reports the datagrams it drops; it calls this on the thread that receives.
void LogNetworkLine(const char* line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

} // namespace

void Quellmar_SetUp(int32_t buildMode, HWND window, int32_t windowed, const char*, int32_t, int32_t) {
    GuardExport("Quellmar_SetUp", [&] {
        win32::SetMessageBoxSink(&LogMessageBox);
        RakNet::SetLogSink(&LogNetworkLine);
        if (buildMode != 0) {
            MessageBoxA(nullptr, "Quellmr Dll is not debug build and loading executable is",
                        "Mode Check Error", MB_OK);
            EndProcess(0);
        }
        EngineCoreState& core = *engine_core;
        core.processorCount = CountProcessors();
        core.userFolder = UserFolder();
        CreateDirectoryA(stx::host_path(core.userFolder).c_str(), nullptr);
        core.window = window;
        engine_log << "Quellmar Setting Up " << buildMode << "," << windowed << std::endl;
        engine_log << "Found " << core.processorCount << " Proccessors" << std::endl;
        CPackManager::Initialize();
        engine_log << "PackManager Initialized" << std::endl;
        // Display set-up from the window mode alone until the saved display settings exist.
        Raster().windowed = windowed != 0;
        RasterInstallModules();
        RasterSetUp(window);
        // Audio settings and the effect count keep their defaults until the saved settings exist;
        // a failed audio set-up leaves the game silent.
        engine_log << "Audio SetUp Begin" << std::endl;
        AudioSetUp(window, 6, 32.0f, 1600.0f, 6400.0f, 1.0f);
        engine_log << "Audio SetUp Finished" << std::endl;
        // The frame's switches start on, as the settings defaults leave them.
        core.appActive = true;
        core.mapRenderingEnabled = true;
        core.presentArmed = true;
        engine_log << "Quellmar SetUp Complete" << std::endl;
    });
}

void Quellmar_TakeDown() {
    GuardExport("Quellmar_TakeDown", [] {
        EngineCoreState& core = *engine_core;
        if (core.scenario) core.scenario->JoinStepThread();
        SavePendingGame();
        if (core.scenario) {
            EngineFrameServices().EndMultiplayerGame();
            core.scenario.reset();
        }
        core.window = nullptr;
        AudioTakeDown();
        if (Raster().device) RasterTakeDown();
        CPackManager::Clear();
        engine_log << "Pack Manager Destroyed" << std::endl;
        RakNet::SetLogSink(nullptr);
        win32::SetMessageBoxSink(nullptr);
    });
}

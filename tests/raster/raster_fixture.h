// A fresh raster state over the stand-in device for each test, with the log, exits and window calls observed.
#pragma once

#include "base/process_exit.h"
#include "built_in_shaders.h"
#include "core/engine_globals.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_draw_target.h"
#include "raster/raster_device.h"
#include "raster/raster_hooks.h"
#include "raster/raster_modules.h"
#include "raster/raster_platform.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace test {

// What EndProcess throws while a test runs.
struct ProcessExited {
    int code;
};

struct MessageBoxShown {
    HWND owner;
    std::string text;
    std::string caption;
};

// Everything the window seam was asked, for the current test.
struct WindowRecord {
    std::vector<MessageBoxShown> messageBoxes;
    std::vector<std::pair<int, int>> resizes;
    bool windowExists = true;
};

inline WindowRecord& Window() {
    static WindowRecord record;
    return record;
}

// A window handle for the tests; never dereferenced.
inline HWND TestWindow() {
    return reinterpret_cast<HWND>(uintptr_t{0x1000});
}

class RasterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9ResetAdapter();
        Window() = {};
        RasterHooks() = {};
        RasterWindow() = {[](HWND window) { return window != nullptr && Window().windowExists; },
                          [](HWND, int width, int height) { Window().resizes.emplace_back(width, height); },
                          [](HWND owner, const char* text, const char* caption) {
                              Window().messageBoxes.push_back({owner, text, caption});
                          }};
        previousExit_ = SetProcessExitHook([](int code) { throw ProcessExited{code}; });
        LoadEngineGlobals(RasterGlobal::WithoutRaster);
    }

    void TearDown() override {
        if (raster.exists()) {
            if (Raster().device) Raster().device->SetDrawTarget(nullptr);
            if (Raster().device && RasterOnRenderThread()) RasterTakeDown();
            RasterDestruct();
        }
        UnloadEngineGlobals();
        SetProcessExitHook(previousExit_);
        RasterResetWindowCalls();
        RasterHooks() = {};
        D3D9ResetAdapter();
    }

    // Constructs the raster state and sets the device up windowed (or full screen with a requested size).
    void SetUpWindowed() {
        RasterConstruct();
        RasterSetUp(TestWindow());
    }
    void SetUpFullScreen(uint32_t width, uint32_t height) {
        RasterConstruct();
        Raster().windowed = false;
        Raster().backBufferWidth = width;
        Raster().backBufferHeight = height;
        RasterSetUp(TestWindow());
    }

    // Windowed, with the built-in shader files and the modules, every draw handed to the target.
    void SetUpDrawingInto(D3D9DrawTarget& target) {
        WriteBuiltInShaders();
        RasterInstallModules();
        SetUpWindowed();
        Device().SetDrawTarget(&target);
    }

    IDirect3DDevice9& Device() { return *Raster().device; }
    // The calls made since the last Present, as text.
    std::vector<std::string> Calls() { return Device().CurrentFrame().Texts(); }
    // Starts the record of calls afresh.
    void ForgetCalls() { Device().ClearFrameRecord(); }

private:
    ScopedTempFolder folder_;
    ProcessExitHook previousExit_ = nullptr;
};

} // namespace test

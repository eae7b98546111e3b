// Display set-up.
#include "core/display_set_up.h"

#include "base/engine_log.h"
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "gdi/gdi.h"
#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_hooks.h"
#include "raster/raster_state.h"
#include "scenario/frame_scenario.h"
#include "stx/find_files.h"
#include "stx/number_cast.h"
#include "stx/pack_manager.h"
#include "userdata/local_saved_data.h"
#include "win32.h"

namespace {

// AddFontResourceA gets the path of the file on disk, relative to the working folder, and answers
// with the number of fonts it added. A 0 is therefore a failure: it is logged and the loop goes on
// to the next font.
void AddFonts() {
    stx::directory_entries fonts;
    CPackManager::FindFiles(fonts, "Font/*.ttf");
    for (const stx::directory_entry& entry : fonts) {
        if (entry.is_folder) continue;
        const std::string path = "Font\\" + entry.name;
        if (AddFontResourceA(path.c_str()) == 0)
            engine_log << "AddFontResource(\"" << path << "\") Failed" << std::endl;
    }
}

// A negative stored size is raised to 0 first, because a cast to unsigned would wrap it: -1 would
// become 4294967295. A stored 1920.0 gives 1920.
uint32_t ResolutionOrStore(const char* key, UINT displayed) {
    const float stored = local_saved_data_store->get_float_or_store(key, static_cast<float>(displayed));
    return static_cast<uint32_t>(stx::saturate_cast<int32_t>(stored < 0 ? 0.0f : stored));
}

} // namespace

void SetUpRaster(HWND window, bool windowed) {
    AddFonts();
    local_saved_data& saved = *local_saved_data_store;
    const bool windowMode = saved.get_bool_or_store("WindowMode", false);
    RasterState& raster = Raster();
    // Full screen needs both wishes to be false; either one alone gives a window.
    if (!windowMode && !windowed) {
        raster.windowed = false;
        // Zeroed, so that without Direct3D the sizes offered below are 0 and not garbage.
        D3DDISPLAYMODE mode{};
        if (raster.direct3d) raster.direct3d->GetAdapterDisplayMode(0, &mode);
        raster.backBufferWidth = ResolutionOrStore("ScreenResolutionX", mode.Width);
        raster.backBufferHeight = ResolutionOrStore("ScreenResolutionY", mode.Height);
    } else {
        // Only a top-level window is maximised; one embedded in a parent keeps its size.
        if (window && !GetParent(window)) ShowWindow(window, SW_MAXIMIZE);
        raster.windowed = true;
    }
    // Installed before the device is set up, so that the callback is already in place when that
    // runs.
    RasterHooks().onResolutionChanged = &OnResolutionChanged;
    RasterSetUp(window);
    engine_log << "Raster SetUp" << std::endl;
    // The results are dropped on purpose: the calls are made for their storing of true under a key
    // not yet there.
    for (const char* key : {"ToneMaping", "Bloom", "PointLights", "NormalMapUnits", "LocalReflections"})
        saved.get_bool_or_store(key, true);
}

// May run with no scenario; then only the cursor and the frame's device service are updated.
void OnResolutionChanged() {
    // A reset device forgets its cursor image.
    RasterSetCursorTexture(engine_core->cursorTexture, 0, 0);
    // The map sections' fog textures are rebuilt at the new size; the scene renderer resizes its
    // targets.
    if (RunningFrameScenario()) RunningFrameScenario()->InvalidateMapSections();
    EngineFrameServices().device.OnResolutionChanged();
}

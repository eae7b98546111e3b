// The debugging exports: the renderer's debug displays, the collision-map and walk-mesh drawing,
// and the screenshot of the front buffer.
#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "base/export_guard.h"
#include "core/engine_globals.h"
#include "core/export_world.h"
#include "map/g_ai_map.h"
#include "path/GPathMapChange.h"
#include "path/gpathmap.h"
#include "quellmar_api.h"
#include "raster/raster_device_access.h"
#include "raster/raster_state.h"
#include "scenario/g_scenario.h"
#include "stx/bitmap.h"
#include "stx/file.h"
#include "stx/image.h"

#include <filesystem>
#include <memory>

namespace {

constexpr int32_t DebugViewModes = 7;
// Screenshot0.bmp to Screenshot30.bmp; when all exist no screenshot is taken.
constexpr int32_t ScreenshotNames = 31;

// The first screenshot name not yet taken in the working folder; empty when all are.
std::string FreeScreenshotName() {
    for (int32_t n = 0; n < ScreenshotNames; ++n) {
        const std::string name = "Screenshot" + std::to_string(n) + ".bmp";
        std::error_code ignored;
        if (!std::filesystem::exists(name, ignored)) return name;
    }
    return {};
}

// The front buffer as red, green, blue, alpha pixels; false (logged) when a device call fails.
bool ReadFrontBuffer(IDirect3DDevice9& device, uint32_t width, uint32_t height,
                     stx::image::image_R8G8B8A8& image) {
    IDirect3DSurface9* surface = nullptr;
    if (device.CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                           nullptr) != D3D_OK ||
        !surface) {
        engine_log << "Raster Error CreateOffscreenPlainSurface Failed" << std::endl;
        return false;
    }
    bool read = false;
    D3DLOCKED_RECT locked{};
    if (device.GetFrontBufferData(0, surface) != D3D_OK)
        engine_log << "Raster Error GetFrontBufferData Failed" << std::endl;
    else if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK || !locked.pBits)
        engine_log << "Raster Error LockRect Failed" << std::endl;
    else {
        // Row by row at the surface's own pitch; each blue, green, red, alpha pixel becomes the image's
        // red, green, blue, alpha, which the bitmap writer turns back into the file's byte order.
        uint8_t* out = image.pixels();
        for (uint32_t row = 0; row < height; ++row) {
            const auto* in = static_cast<const uint8_t*>(locked.pBits) + size_t{row} * locked.Pitch;
            for (uint32_t column = 0; column < width; ++column, out += 4, in += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
        surface->UnlockRect();
        read = true;
    }
    surface->Release();
    return read;
}

} // namespace

void Quellmar_SwitchDebugView() {
    GuardExport("Quellmar_SwitchDebugView", [] {
        if (engine_settings.exists())
            engine_settings->debugViewMode = (engine_settings->debugViewMode + 1) % DebugViewModes;
    });
}

void Quellmar_ShowHDRDebug() {
    GuardExport("Quellmar_ShowHDRDebug", [] {
        if (engine_settings.exists()) ++engine_settings->hdrDebugCounter;
    });
}

void Quellmar_ShowDebugDrawCollisionMap(int32_t level) {
    GuardExport("Quellmar_ShowDebugDrawCollisionMap", [&] {
        if (!engine_settings.exists()) return;
        engine_settings->collisionMapLevelToDraw = level;
        GScenario* scenario = level >= 0 ? ExportScenario() : nullptr;
        if (!scenario) return;
        // Between steps (the worker is joined): the whole of every path map is rebuilt for the level.
        for (const std::shared_ptr<GAIMap>& map : scenario->Maps().List()) {
            if (!map->PathMap()) continue;
            map->PathMap()->update_area(GPathMapChange(0.0f, 0.0f, map->WorldWidth(), map->WorldHeight()));
            map->UpdatePathMap(false);
        }
    });
}

void Quellmar_ShowDebugDrawWalkMesh(int32_t on) {
    GuardExport("Quellmar_ShowDebugDrawWalkMesh", [&] {
        if (engine_settings.exists()) engine_settings->drawWalkMesh = on != 0;
    });
}

void Quellmar_ScreenShot() {
    GuardExport("Quellmar_ScreenShot", [] {
        if (!ExportRasterReady()) return;
        IDirect3DDevice9* device = RasterCheckedDevice();
        const std::string name = FreeScreenshotName();
        if (!device || name.empty()) return;
        const uint32_t width = Raster().backBufferWidth, height = Raster().backBufferHeight;
        auto image = std::make_shared<stx::image::image_R8G8B8A8>(width, height);
        if (!ReadFrontBuffer(*device, width, height, *image)) return;
        stx::image::write_bitmap(image, stx::file::open_writer(name));
    });
}

void Quellmar_WritePathMapFile() {}

// Helpers for the map tests: the engine's default view settings, an engine with its globals in a
// temporary folder, and a writer of MapBin members.
#pragma once

#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "raster/raster_state.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace map_test {

// The view keys' built-in defaults.
inline GMapContext DefaultContext() {
    GMapContext context;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    return context;
}

// Engine globals (log, raster state without a device) in a folder of the test's own.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineGlobals(); }
    // Textures outlive their uses in the manager until take-down; the tests take the raster down here.
    void TearDown() override {
        Raster().textureManager.DeleteAll();
        UnloadEngineGlobals();
    }

    static std::unique_ptr<GAIMap> NewMap(uint32_t width, uint32_t height, const std::string& name = "Test") {
        return std::make_unique<GAIMap>(DefaultContext(), 0, name, width, height);
    }

private:
    test::ScopedTempFolder folder_;
};

// A MapBin member: header fields as given, then `vertexBytes` bytes per grid vertex of that size
// (30 for a whole member), each byte from a simple counter so the grids differ everywhere.
inline std::string MapBinBytes(const std::string& name, uint32_t width, uint32_t height,
                               uint64_t vertexBytes = 30, uint32_t nameLength = UINT32_MAX) {
    std::string out;
    auto u32 = [&](uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); };
    u32(nameLength == UINT32_MAX ? static_cast<uint32_t>(name.size()) : nameLength);
    out += name;
    u32(width);
    u32(height);
    const uint64_t body = (uint64_t{width} + 1) * (uint64_t{height} + 1) * vertexBytes;
    for (uint64_t k = 0; k < body; ++k)
        out.push_back(static_cast<char>((k * 7 + k / 251) & 0xff));
    return out;
}

} // namespace map_test

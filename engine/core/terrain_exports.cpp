// The terrain exports: the current map's elevation, splatter and water grids, its ground level, the
// rebuilding of its render blocks, and the read-back of a texture's pixels for the editor's painting.
#include "base/export_guard.h"
#include "core/export_world.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"
#include "path/path_map_lock.h"
#include "quellmar_api.h"
#include "raster/g_texture.h"
#include "raster/g_texture_base.h"
#include "raster/g_texture_handle.h"
#include "scenario/scenario_names.h"

#include <cmath>
#include <cstring>

namespace {

// Setters take unsigned grid coordinates and ignore any past the grid.
bool OnGrid(const GAIMap& map, uint32_t x, uint32_t y) {
    // Both limits are inclusive: a width of 64 accepts x from 0 to 64. A negative coordinate from
    // the caller arrives as a huge unsigned number and fails here too.
    return x <= map.Width() && y <= map.Height();
}

} // namespace

// The result is declared outside the guarded body, so a call without a current map returns 0.
int16_t Quellmar_GetElevation(int32_t x, int32_t y) {
    int16_t elevation = 0;
    GuardExport("Quellmar_GetElevation", [&] {
        if (const GAIMap* map = ExportCurrentMap()) elevation = map->GetElevation(x, y);
    });
    return elevation;
}

void Quellmar_SetElevation(uint32_t x, uint32_t y, int16_t value) {
    GuardExport("Quellmar_SetElevation", [&] {
        GAIMap* map = ExportCurrentMap();
        if (map && OnGrid(*map, x, y))
            map->SetElevation(static_cast<int32_t>(x), static_cast<int32_t>(y), value);
    });
}

// Starts from the terrain height and prefers the walk mesh when it lies at or below z. With
// terrain at 10 and a bridge at 25, z = 30 gives 25, while z = 20, under the bridge, gives 10.
float Quellmar_GetGroundLevel(float x, float y, float z) {
    float level = 0.0f;
    GuardExport("Quellmar_GetGroundLevel", [&] {
        const GAIMap* map = ExportCurrentMap();
        if (!map) return;
        level = map->GetGroundLevel(x, y);
        // Without a path map the terrain height already stored is the answer, and this test must
        // precede the dereference below.
        if (!map->PathMap()) return;
        // Walk meshes are placed and picked under the path-map lock.
        const auto lock = lock_path_map();
        const float walk = map->PathMap()->get_ground_level(x, y, 1);
        // NaN is dropped so that it can't replace the terrain height. A walk level that passes
        // wins even when it is lower than the terrain.
        if (!std::isnan(walk) && walk <= z) level = walk;
    });
    return level;
}

uint8_t Quellmar_GetSplatter(int32_t x, int32_t y, uint32_t layer) {
    uint8_t weight = 0;
    GuardExport("Quellmar_GetSplatter", [&] {
        if (const GAIMap* map = ExportCurrentMap()) weight = map->GetSplatter(x, y, layer);
    });
    return weight;
}

void Quellmar_SetSplatter(uint32_t x, uint32_t y, uint32_t layer, uint8_t weight) {
    GuardExport("Quellmar_SetSplatter", [&] {
        GAIMap* map = ExportCurrentMap();
        // The layer is checked along with the coordinates, so a layer equal to SplatterLayerCount
        // is ignored like a point past the grid.
        if (map && OnGrid(*map, x, y) && layer < SplatterLayerCount)
            map->SetSplatter(static_cast<int32_t>(x), static_cast<int32_t>(y), layer, weight);
    });
}

void Quellmar_SetWater(uint32_t x, uint32_t y, const void* record) {
    GuardExport("Quellmar_SetWater", [&] {
        GAIMap* map = ExportCurrentMap();
        if (!map || !record || !OnGrid(*map, x, y)) return;
        GWaterRecord water;
        // The caller's untyped record must hold at least sizeof(GWaterRecord) bytes. Copying it
        // bytewise into a local puts no alignment demand on the pointer.
        std::memcpy(&water, record, sizeof water);
        map->SetWater(static_cast<int32_t>(x), static_cast<int32_t>(y), water);
    });
}

void Quellmar_GetWater(int32_t x, int32_t y, void* record) {
    GuardExport("Quellmar_GetWater", [&] {
        const GAIMap* map = ExportCurrentMap();
        // Without a map the caller's record keeps its old contents, so the caller can't tell this
        // case from the return.
        if (!map || !record) return;
        GWaterRecord water;
        map->GetWater(x, y, water);
        std::memcpy(record, &water, sizeof water);
    });
}

void Quellmar_RebuildGraphicsBuffers(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    GuardExport("Quellmar_RebuildGraphicsBuffers", [&] {
        if (GAIMap* map = ExportCurrentMap()) map->RebuildTerrainBlocks(x0, y0, x1, y1);
    });
}

// Decodes a texture into the shared scratch buffer and returns a pointer into it, not a copy. The
// pointer holds only until the buffer next changes, so finish with one texture before starting
// another. A refused name or missing texture returns null and leaves the size outputs unwritten.
const uint8_t* Quellmar_StartSplatterRawData(const char* textureName, int32_t* width, int32_t* height,
                                             int32_t* pitch) {
    const uint8_t* bytes = nullptr;
    GuardExport("Quellmar_StartSplatterRawData", [&] {
        std::string name;
        // Only textures of the resource tree are read; a name that leaves it is no texture.
        if (!ReadExportText(textureName, ExportNameLimit, name) || !IsContainedName(name)) return;
        GTextureHandle texture;
        texture.Take(name);
        if (!texture) return;
        // The shared pointer keeps the base alive through the decoding and the size reads.
        const std::shared_ptr<GTextureBase2D> base = texture.Get()->base;
        uint32_t across = 0, down = 0;
        if (base) {
            base->DecodeToScratch();
            across = base->Width();
            down = base->Height();
        }
        if (width) *width = static_cast<int32_t>(across);
        if (height) *height = static_cast<int32_t>(down);
        // Each pixel is one 32-bit value, so a row 256 pixels wide has a pitch of 1024 bytes.
        if (pitch) *pitch = static_cast<int32_t>(across * 4);
        const std::vector<uint32_t>& scratch = TextureScratch();
        if (!scratch.empty()) bytes = reinterpret_cast<const uint8_t*>(scratch.data());
    });
    return bytes;
}

void Quellmar_FinishSplatterRawData() {
    // Ends the use of the pointer given out by the start call; it must not be read after this.
    GuardExport("Quellmar_FinishSplatterRawData", [] { TextureScratch().clear(); });
}

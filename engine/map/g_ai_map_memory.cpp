// What one map costs in memory, from its size and the types of what it allocates.
#include "map/g_ai_map_memory.h"

#include "map/g_ai_map.h"
#include "path/cpathmap_label_grid.h"
#include "path/cpathmap_portals.h"
#include "path/gpathmap.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The element size of the grid a map's accessor returns.
template <class Vector> constexpr uint64_t ElementBytes(const Vector& (GAIMap::*)() const) {
    return sizeof(typename Vector::value_type);
}

// What the heap adds to each small block it hands out (the chunk header, rounded to 16 bytes).
constexpr uint64_t HeapBlockOverhead = 16;
// A block made with make_shared carries its control block.
constexpr uint64_t SharedControlBytes = 2 * sizeof(void*) + HeapBlockOverhead;

uint64_t DivideUp(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

uint64_t TerrainBytes(uint64_t width, uint64_t height, uint64_t blocks) {
    const uint64_t vertices = (width + 1) * (height + 1);
    uint64_t bytes = vertices * ElementBytes(&GAIMap::Elevations);
    bytes += vertices * SplatterLayerCount * sizeof(uint8_t);
    bytes += vertices * ElementBytes(&GAIMap::WaterRecords);
    bytes += (width / BlockCells + 1) * (height / BlockCells + 1) * ElementBytes(&GAIMap::BlockCornerHeights);
    bytes += blocks * ElementBytes(&GAIMap::Cells);
    // The vertex buffer's system copy and both render copies' section records.
    bytes += blocks * BlockVertexCount * sizeof(GTerrainVertex);
    bytes += 2 * blocks * sizeof(GFXTerrainSection);
    return bytes;
}

uint64_t FogBytes(uint64_t blocksAcross, uint64_t blocksDown) {
    const uint64_t sections =
        DivideUp(blocksAcross, FogSectionBlocks) * DivideUp(blocksDown, FogSectionBlocks);
    const uint64_t fogCells = blocksAcross * blocksDown * FogCellsPerBlock * FogCellsPerBlock;
    // One bit per fog cell, and an R5G6B5 texel per fog cell in the textures.
    return sections * (sizeof(GFogofWarSection) + SharedControlBytes + HeapBlockOverhead) + fogCells / 8 +
           fogCells * 2;
}

uint64_t PathMapBytes(uint64_t width, uint64_t height) {
    const auto side = [](uint64_t cells) {
        const uint64_t pathCells =
            static_cast<uint64_t>(static_cast<float>(cells * TerrainCellSize) * path_cells_per_world_unit);
        return std::min<uint64_t>(pathCells, path_max_cells_per_side);
    };
    const uint64_t across = side(width), down = side(height);
    const uint64_t cells = across * down;
    constexpr uint64_t levels = 2;
    constexpr uint64_t classes = path_size_class_count;
    const uint64_t macroBlocks = (across >> 4) * (down >> 4);
    const uint64_t labelBlocks = DivideUp(across, 16) * DivideUp(down, 16);
    using Label = decltype(std::declval<const cpathmap_label_grid&>().get(0, 0));

    uint64_t bytes = sizeof(gpathmap) + SharedControlBytes;
    bytes += macroBlocks * sizeof(gpathmap::cmacro_block);
    bytes += levels * cells * sizeof(uint8_t);
    // Every label grid with all its 16 x 16 blocks made: what a level walkable everywhere holds.
    bytes += levels * classes *
             (labelBlocks * (sizeof(uint32_t) + sizeof(std::unique_ptr<Label[]>)) +
              labelBlocks * (256 * sizeof(Label) + HeapBlockOverhead));
    bytes += classes * macroBlocks * sizeof(cpathmap_portals::cmacro_block);
    // An open map's portals: one on each block's top and left edge of the ground level, per class,
    // each linked on both sides to the other edge portals of the regions it joins (up to four links,
    // as the lists grow).
    const uint64_t portal = sizeof(cpathmap_portals::cportal) + HeapBlockOverhead +
                            sizeof(std::unique_ptr<cpathmap_portals::cportal>) +
                            2 * (4 * sizeof(cpathmap_portals::clink) + HeapBlockOverhead);
    bytes += classes * macroBlocks * 2 * portal;
    // The lift-cell bitmaps of every class and the teleporter ends.
    bytes += (classes + 1) * DivideUp(cells, 64) * sizeof(uint64_t);
    return bytes;
}

} // namespace

uint64_t GAIMapExpectedBytes(uint32_t width, uint32_t height) {
    const uint64_t blocksAcross = width / BlockCells, blocksDown = height / BlockCells;
    const uint64_t cellsAcross = blocksAcross * BlockCells, cellsDown = blocksDown * BlockCells;
    return sizeof(GAIMap) + SharedControlBytes +
           TerrainBytes(cellsAcross, cellsDown, blocksAcross * blocksDown) +
           FogBytes(blocksAcross, blocksDown) + PathMapBytes(cellsAcross, cellsDown);
}

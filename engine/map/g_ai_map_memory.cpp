// What one map costs in memory, from its size and the types of what it allocates.
#include "map/g_ai_map_memory.h"

#include "map/g_ai_map.h"
#include "path/cpathmap_label_grid.h"
#include "path/cpathmap_portals.h"
#include "path/gpathmap.h"
#include "stx/big_allocation.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The element size of the grid a map's accessor (or its object grid's) returns.
template <class Vector, class Map> constexpr uint64_t ElementBytes(const Vector& (Map::*)() const) {
    return sizeof(typename Vector::value_type);
}

// What a heap block of that many bytes takes (glibc: the size word added, rounded to 16, at least 32).
constexpr uint64_t HeapBlock(uint64_t bytes) {
    return std::max<uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
}
// A grid held through stx::big_allocator (whole huge pages from 1 MB on), or a heap block below that.
uint64_t BigBlock(uint64_t bytes) {
    const uint64_t footprint = stx::big_footprint(bytes);
    return footprint == bytes ? HeapBlock(bytes) : footprint;
}
// A block made with make_shared carries its control block.
constexpr uint64_t SharedControlBytes = 2 * sizeof(void*);

uint64_t DivideUp(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

uint64_t TerrainBytes(uint64_t width, uint64_t height, uint64_t blocks) {
    const uint64_t vertices = (width + 1) * (height + 1);
    uint64_t bytes = BigBlock(vertices * ElementBytes(&GAIMap::Elevations));
    bytes += BigBlock(vertices * SplatterLayerCount * sizeof(uint8_t));
    bytes += BigBlock(vertices * ElementBytes(&GAIMap::WaterRecords));
    bytes += (width / BlockCells + 1) * (height / BlockCells + 1) * ElementBytes(&GAIMap::BlockCornerHeights);
    bytes += blocks * ElementBytes(&GAIMap::Cells);
    // The vertex buffer's system copy and both render copies' section records.
    bytes += BigBlock(blocks * BlockVertexCount * sizeof(GTerrainVertex));
    bytes += 2 * blocks * sizeof(GFXTerrainSection);
    return bytes;
}

uint64_t FogBytes(uint64_t blocksAcross, uint64_t blocksDown) {
    const uint64_t sections =
        DivideUp(blocksAcross, FogSectionBlocks) * DivideUp(blocksDown, FogSectionBlocks);
    const uint64_t fogCells = blocksAcross * blocksDown * FogCellsPerBlock * FogCellsPerBlock;
    // One bit per fog cell, and an R5G6B5 texel per fog cell in the textures.
    return sections * HeapBlock(sizeof(GFogofWarSection) + SharedControlBytes) + fogCells / 8 + fogCells * 2;
}

// The path map with its ground level open everywhere, as a flat map's is: every label block of that
// level made for every size class, and an edge portal on each block's top and left edge per class,
// linked on both sides to the other edge portals of the regions it joins (up to four links, as the
// lists grow). The upper level holds only its empty grids: its labels and portals come with the walk
// meshes that objects place, as the objects themselves do.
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
    using Portals = cpathmap_portals;

    uint64_t bytes = HeapBlock(sizeof(gpathmap) + SharedControlBytes);
    bytes += BigBlock(macroBlocks * sizeof(gpathmap::cmacro_block));
    bytes += levels * BigBlock(cells * sizeof(uint8_t));
    // Each label grid's block summary and block table; the blocks of the ground level.
    bytes += levels * classes * labelBlocks * (sizeof(uint32_t) + sizeof(std::unique_ptr<Label[]>));
    bytes += classes * labelBlocks * HeapBlock(256 * sizeof(Label));
    bytes += classes * BigBlock(macroBlocks * sizeof(Portals::cmacro_block));
    const uint64_t portal = HeapBlock(sizeof(Portals::cportal)) +
                            HeapBlock(sizeof(std::unique_ptr<Portals::cportal>)) +
                            2 * HeapBlock(4 * sizeof(Portals::clink));
    bytes += classes * macroBlocks * 2 * portal;
    // The lift-cell bitmaps of every class and the teleporter ends.
    bytes += (classes + 1) * BigBlock(DivideUp(cells, 64) * sizeof(uint64_t));
    return bytes;
}

} // namespace

uint64_t GAIMapExpectedBytes(uint32_t width, uint32_t height) {
    const uint64_t blocksAcross = width / BlockCells, blocksDown = height / BlockCells;
    const uint64_t cellsAcross = blocksAcross * BlockCells, cellsDown = blocksDown * BlockCells;
    return HeapBlock(sizeof(GAIMap) + SharedControlBytes) +
           TerrainBytes(cellsAcross, cellsDown, blocksAcross * blocksDown) +
           FogBytes(blocksAcross, blocksDown) + PathMapBytes(cellsAcross, cellsDown);
}

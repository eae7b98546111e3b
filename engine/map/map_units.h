// The units and grid sizes every map-related file shares.
#pragma once

#include <cstdint>

// A terrain cell is 32 world units; a terrain block (and object cell) is 16 x 16 cells, 512 units.
constexpr int32_t TerrainCellSize = 32;
constexpr uint32_t BlockCells = 16;
constexpr int32_t BlockSize = TerrainCellSize * static_cast<int32_t>(BlockCells);
constexpr uint32_t BlockVerticesPerSide = BlockCells + 1;
constexpr uint32_t BlockVertexCount = BlockVerticesPerSide * BlockVerticesPerSide;
// A fog section is at most 16 x 16 blocks.
constexpr uint32_t FogSectionBlocks = 16;
constexpr uint32_t SplatterLayerCount = 16;
// Terrain vertex positions are 16-bit: 1008 cells (63 blocks) are the most whose corners fit.
constexpr uint32_t MaxMapCells = 1008;

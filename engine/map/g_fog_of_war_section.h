// GFogofWarSection: one fog-of-war section of a map, a rectangle of up to 16 x 16 terrain blocks.
#pragma once

#include <cstdint>

// The placement of the section in blocks; its fog bits and texture are added by the fog pass.
struct GFogofWarSection {
    GFogofWarSection(uint32_t blockX, uint32_t blockY, uint32_t blocksAcross, uint32_t blocksDown)
        : blockX(blockX), blockY(blockY), blocksAcross(blocksAcross), blocksDown(blocksDown) {}

    uint32_t blockX, blockY;
    uint32_t blocksAcross, blocksDown;
    // Set when the section's fog texture must be rebuilt from its bits.
    bool changed = true;
};

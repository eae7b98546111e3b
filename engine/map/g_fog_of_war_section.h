// GFogofWarSection: one fog-of-war section of a map, a rectangle of up to 16 x 16 terrain blocks,
// with its fog bits and the texture they are drawn through.
#pragma once

#include "raster/g_texture_handle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stx {
class abstract_reader;
class abstract_writer;
} // namespace stx

// A block spans 32 x 32 fog cells of 16 x 16 units; one bit per fog cell, row-major from the
// section's first row, least significant bit first in each byte. A set bit is revealed.
constexpr uint32_t FogCellsPerBlock = 32;

struct GFogofWarSection {
    GFogofWarSection(uint32_t blockX, uint32_t blockY, uint32_t blocksAcross, uint32_t blocksDown);

    // The fog bits of a saved game: the bit array, then, only when the rest of the member is exactly
    // the texture's size, the texture's contents (uploaded; the changed flag is cleared when that
    // works). A member too short for the bits changes nothing. False, with the reason in `fault`,
    // when the bits or the texture part were refused. Render thread only when a texture is held.
    bool ReadFromStream(stx::abstract_reader& member, std::string& fault);
    // The bit array, then the texture read back from the device when it gives any bytes.
    void WriteToStream(stx::abstract_writer& member);

    // Takes the render target "FogofWarSection<x> <y>" (R5G6B5, 32 texels per block) with one use,
    // held until the section goes; nothing without a raster state.
    void CreateTexture();
    // Bytes of the texture's contents as the device reads them back; 0 without a texture.
    uint64_t TextureBytes() const;

    // Sets the bits of the fog cells of this section that the circle covers, every byte atomically
    // (whole bytes by relaxed stores of 0xFF, the partial bytes at a run's ends by atomic OR), so
    // several threads may reveal overlapping circles at once. A centre or radius that is not finite
    // reveals nothing.
    void RevealCircle(const float* centre, float radius);
    // The bits RevealCircle sets in rows firstRow to endRow - 1 (from the section's first row), set by
    // plain stores: for a caller whose thread alone writes those rows.
    void RevealCircleRows(const float* centre, float radius, uint32_t firstRow, uint32_t endRow);
    // Clears every bit; one thread only.
    void ClearBits();

    uint32_t BitCount() const { return blocksAcross * blocksDown * FogCellsPerBlock * FogCellsPerBlock; }
    uint32_t RowStride() const { return blocksAcross * FogCellsPerBlock; }
    uint32_t RowBytes() const { return RowStride() / 8; }

    uint32_t blockX, blockY;
    uint32_t blocksAcross, blocksDown;
    std::vector<uint8_t> bits;
    GTextureHandle texture;
    // 1 when built; 0 once the bits come from a saved game.
    uint8_t fresh = 1;
    // Set while the texture does not show the bits, and when it must be rebuilt from them (after the
    // back buffer changed size).
    bool changed = true;

private:
    // The reveal into rows firstRow to endRow - 1, each row's run of bits set by setRun(first, count).
    template <class SetRun>
    void RevealRows(const float* centre, float radius, uint32_t firstRow, uint32_t endRow, SetRun setRun);
};

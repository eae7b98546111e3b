// GFXTerrainChunk: what the renderer needs to know of one splatter layer (or the water) of one terrain
// section.
#pragma once

#include <cstdint>

// The block's 16 x 16 sub-cells are numbered row x 16 + column; the chunk keeps the lowest and highest
// number in use, so the renderer draws only that run of the block's index list.
struct GFXTerrainChunk {
    static constexpr uint8_t FlagUsed = 1, FlagFullCover = 2;

    float minX = 0.0f, minY = 0.0f, minZ = 0.0f;
    float maxX = 0.0f, maxY = 0.0f, maxZ = 0.0f;
    // Derived by Finish from the bounds of a used chunk.
    float centreX = 0.0f, centreY = 0.0f, centreZ = 0.0f;
    float radius = 0.0f;
    uint8_t lowestSubCell = 255;
    uint8_t highestSubCell = 0;
    // A layer with weight at some vertex, or water showing at some vertex.
    bool used = false;
    // A layer: every vertex carries the full weight. Water: no vertex has its water below the ground.
    // Off in a chunk no block build has touched, so nothing of it is drawn.
    bool fullCover = false;

    uint8_t Flags() const {
        return static_cast<uint8_t>((used ? FlagUsed : 0) | (fullCover ? FlagFullCover : 0));
    }
    // Before a block build's first vertex: inverted bounds, so the first vertex grown sets them, and
    // full cover until a vertex says otherwise.
    void StartBuild();
    // A splatter layer's weight at block vertex (i, j), 0 to 16, which is global vertex (c, r): a
    // non-zero weight grows the chunk, a weight below 255 ends full cover.
    void AddLayerTile(uint8_t weight, int32_t i, int32_t j, int32_t c, int32_t r, float height);
    // A vertex where water shows; full cover is the builder's to end.
    void AddTile(int32_t i, int32_t j, int32_t c, int32_t r, float height);
    // Centre and radius (half the diagonal) of the bounds; nothing for an unused chunk.
    void Finish();
};

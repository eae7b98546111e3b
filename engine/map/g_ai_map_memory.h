// What one map costs in memory, known from its size before any of it is allocated.
#pragma once

#include <cstdint>

// The bytes a map of width x height cells (rounded down to whole blocks, as GAIMap sizes it) holds once
// loaded and its path map built everywhere: terrain grids, the render vertices' system copy (the copy
// a device makes on the first draw is the renderer's) and section records, object cells, fog sections
// and their textures, and the path map with both levels' grids, its macro
// blocks, the ground level's area labels and edge portals for every size class, and its bitmaps.
// Taken from the sizes of the types those are made of, so it follows their changes; what objects add
// later (and the upper path level's labels and portals that their walk meshes bring) is not in it.
// Sizes above 1008 cells are counted as they are (never throws).
uint64_t GAIMapExpectedBytes(uint32_t width, uint32_t height);

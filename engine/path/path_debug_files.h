// The path map's debug files: the clearance image "wavefront.bmp" and, per walk level, the image of the
// size-class-1 area labels with the text list of their area links.
#pragma once

#include "cpathmap_grid.h"

#include <cstdint>
#include <string>
#include <vector>

class cpathmap;

// Writes 32-bit pixels (red in the low byte) as a bitmap file through the utility library; pixels that
// do not match the size write nothing. This is the engine's path_bitmap_writer.
void write_path_bitmap(const std::string& path, int32_t width, int32_t height,
                       const std::vector<uint32_t>& pixels);

// "area_level_<level>_size_1.bmp" and ".txt" in the working folder; a level other than 0 or 1 writes
// nothing. Run while no rebuild or search of the map runs.
void write_area_debug_files(int32_t level, const cpathmap& map);
// The whole dump the step writes on request: "wavefront.bmp" of level 0, then the area files of both
// levels.
void write_path_map_debug_files(const cpathmap& map);

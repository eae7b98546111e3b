// The capabilities dump: adapter 0's Direct3D capabilities into the raster state and "GraphicsCaps.txt".
#pragma once

constexpr const char* GraphicsCapsFile = "GraphicsCaps.txt";

// Reads the capabilities (a failed read leaves them zero) and rewrites "GraphicsCaps.txt" in the
// working folder with 237 time-stamped lines; a file that cannot be written is logged and skipped.
void RasterWriteCaps();

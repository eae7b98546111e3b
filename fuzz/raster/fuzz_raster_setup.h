// Set-up shared by the raster fuzz targets: the engine log in a folder of the target's own.
#pragma once

#include "core/engine_globals.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

// Corpus folders are given as absolute paths (as tools/run-fuzzers does), so changing folder is safe.
inline void FuzzRasterSetUp(const char* target) {
    std::string pattern = std::string("/tmp/fuzz_") + target + "_XXXXXX";
    if (const char* folder = mkdtemp(pattern.data()); !folder || chdir(folder) != 0) std::abort();
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
}

// Writing and checking guard bytes.
#include "raster/raster_guard.h"

#include "base/engine_log.h"
#include "base/process_exit.h"

#include <cstring>

// Stamps a fixed pattern and later compares it byte by byte; the first mismatch logs the owner's
// name, then ends the process with exit code 1.
void RasterWriteGuard(uint8_t* guard) {
    std::memset(guard, RasterGuardByte, RasterGuardBytes);
}

void RasterCheckGuard(const uint8_t* guard, const char* what) {
    for (size_t i = 0; i < RasterGuardBytes; ++i)
        if (guard[i] != RasterGuardByte) {
            RunLoggingSafely(
                [what] { engine_log << "Raster Error damaged guard bytes behind " << what << std::endl; });
            EndProcess(1);
        }
}

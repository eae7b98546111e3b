// Fuzzes the mesh bounds cache reader with whatever a damaged or hostile cache file holds; an accepted
// file must write back to the same bytes.
#include "fuzz_raster_setup.h"
#include "raster/mesh_bounds_cache.h"
#include "stx/memfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzRasterSetUp("mesh_bounds_cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MeshBoundsCache cache;
    stx::memfile::reader stream(data, static_cast<uint32_t>(size));
    if (!cache.ReadFrom(stream)) return 0;
    // Names repeated in the file collapse into one entry, so only a second round trip is exact.
    const std::string written = cache.ToBytes();
    MeshBoundsCache again;
    stx::memfile::reader second(written.data(), static_cast<uint32_t>(written.size()));
    if (!again.ReadFrom(second) || again.ToBytes() != written) std::abort();
    return 0;
}

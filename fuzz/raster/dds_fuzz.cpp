// Fuzzes the DDS reader with whatever a damaged or hostile texture file holds, then reads every
// accepted texture back texel by texel and decoded whole, as the GUI and the splatter export do.
#include "core/engine_globals.h"
#include "raster/g_texture.h"
#include "stx/memfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine log goes to a folder of its own, not wherever the fuzzer was started (so corpus
    // folders are given as absolute paths, as tools/run-fuzzers does).
    char pattern[] = "/tmp/fuzz_dds_XXXXXX";
    if (const char* folder = mkdtemp(pattern); !folder || chdir(folder) != 0) std::abort();
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GTexture texture(1, "fuzz");
    auto stream = std::make_shared<stx::memfile::reader>(data, static_cast<uint32_t>(size));
    if (!texture.Load(stream)) return 0;
    const uint32_t width = texture.GetWidth();
    const uint32_t height = texture.GetHeight();
    for (uint32_t y = 0; y <= height; y += 1 + height / 8)
        for (uint32_t x = 0; x <= width; x += 1 + width / 8)
            texture.GetPixel(x, y);
    texture.GetPixel(width - 1, height - 1);
    texture.DecodeToScratch();
    return 0;
}

// Fuzzes the MapBin reader with damaged and hostile members; an accepted map is queried, written and
// read again, and must write the same bytes the second time.
#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "stx/exceptions.h"
#include "stx/memfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

GMapContext Context() {
    GMapContext context;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    return context;
}

std::vector<uint8_t> Written(const GAIMap& map) {
    auto writer = std::make_shared<stx::memfile::writer>();
    map.WriteBinary(writer);
    return writer->bytes();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine log goes to a folder of its own (corpus folders are given as absolute paths).
    char pattern[] = "/tmp/fuzz_map_bin_XXXXXX";
    if (const char* folder = mkdtemp(pattern); !folder || chdir(folder) != 0) std::abort();
    LoadEngineGlobals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<GAIMap> map;
    try {
        map = GAIMap::CreateFromStream(
            Context(), 0, std::make_shared<stx::memfile::reader>(data, static_cast<uint32_t>(size)));
    } catch (const stx::critical_exception&) {
        return 0;
    }
    const float world = map->WorldWidth();
    for (float at : {-40.0f, 0.0f, 17.5f, world * 0.5f, world + 40.0f})
        map->GetGroundLevel(at, at * 0.5f);
    map->GetStandingLevel({world * 0.25f, 10.0f, 1});
    map->RayHitCoarseTerrain(10.0f, 20.0f, 3000.0f, 0.3f, 0.1f, -1.0f);
    map->RebuildTerrainBlocks(-5, -5, 20, 40);

    // Loading has already dried out water lying below all its neighbours, so a second round trip
    // must give back exactly what the first wrote.
    const std::vector<uint8_t> first = Written(*map);
    const auto again = GAIMap::CreateFromStream(
        Context(), 0,
        std::make_shared<stx::memfile::reader>(first.data(), static_cast<uint32_t>(first.size())));
    if (Written(*again) != first) std::abort();
    return 0;
}

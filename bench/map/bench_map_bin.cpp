// The generated map of the map benchmarks.
#include "bench_map_bin.h"

#include "stx/memfile.h"

GMapContext BenchMapContext() {
    GMapContext context;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    return context;
}

// Rolling hills, a lake in the low ground and three or four painted layers at every vertex, so the
// block build meets water, shores and partial splatter weights as on a real map.
std::vector<uint8_t> MakeBenchMapBin(uint32_t side, BenchTerrain terrain) {
    GAIMap map(BenchMapContext(), 0, "Bench", side, side);
    uint32_t random = 12345;
    for (int32_t y = 0; y <= static_cast<int32_t>(side) && terrain == BenchTerrain::hills; ++y)
        for (int32_t x = 0; x <= static_cast<int32_t>(side); ++x) {
            random = random * 1664525u + 1013904223u;
            const int32_t wave = ((x * 7) % 97 - 48) * ((y * 5) % 89 - 44) / 16;
            const int16_t height = static_cast<int16_t>(wave + static_cast<int32_t>(random >> 28));
            map.SetElevation(x, y, height);
            for (uint32_t layer = 0; layer < 4; ++layer)
                map.SetSplatter(x, y, (static_cast<uint32_t>(x / 24 + y / 40) + layer * 5) % 16,
                                static_cast<uint8_t>(random >> (layer * 8)));
            if (height < -40) {
                GWaterRecord water;
                water.surface = -30;
                water.colour = 0x204060;
                water.valueA = 3;
                water.valueB = 5;
                map.SetWater(x, y, water);
            }
        }
    auto writer = std::make_shared<stx::memfile::writer>();
    map.WriteBinary(writer);
    return writer->bytes();
}

std::shared_ptr<GAIMap> LoadBenchMap(const std::vector<uint8_t>& bytes) {
    return GAIMap::CreateFromStream(
        BenchMapContext(), 0,
        std::make_shared<stx::memfile::reader>(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// The expected cost of a map against what a map of that size really holds once loaded and its path
// map built everywhere. Measured through the heap's statistics, so only in builds without a
// sanitizer (the release build), where the heap is glibc's own.
#include "map_test_support.h"

#include "base/engine_settings.h"
#include "map/g_ai_map_memory.h"
#include "path/gpathmap.h"
#include "stx/big_allocation.h"
#include "stx/memfile.h"
#include "support/plain_heap.h"

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

// Heap blocks in use (small and mapped) and the blocks mapped for big grids.
uint64_t BytesHeld() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd + stx::big_mapped_bytes();
}

// A flat, dry map loaded from its member and its path map built everywhere, as a scenario load does:
// every path cell is walkable, so every label block and edge portal of the ground level is made.
std::shared_ptr<GAIMap> LoadFlatMap(uint32_t side) {
    const std::string member =
        map_test::MapBinBytes("M", side, side, 0) + std::string(size_t{side + 1} * (side + 1) * 30, '\0');
    std::shared_ptr<GAIMap> map = GAIMap::CreateFromStream(
        map_test::DefaultContext(), 0,
        std::make_shared<stx::memfile::reader>(member.data(), static_cast<uint32_t>(member.size())));
    map->PathMap()->update_area(GPathMapChange(0.0f, 0.0f, map->WorldWidth(), map->WorldHeight()));
    map->UpdatePathMap(false);
    return map;
}

using MapMemoryTest = map_test::MapTest;

TEST_F(MapMemoryTest, TheExpectedCostIsNotBelowWhatALoadedMapHolds) {
    if (!test::PlainHeap) GTEST_SKIP() << "the heap's statistics are a sanitizer's here";
    engine_settings->pathMapUpdatesPerStep = 1;
    // The first map of a process also starts the path workers and their scratch, which later maps share.
    LoadFlatMap(16);
    for (const uint32_t side : {256u, 1008u}) {
        const uint64_t before = BytesHeld();
        {
            const std::shared_ptr<GAIMap> map = LoadFlatMap(side);
            const uint64_t held = BytesHeld() - before;
            const uint64_t expected = GAIMapExpectedBytes(side, side);
            std::printf("%u x %u map: holds %.1f MB, expected %.1f MB\n", side, side, held / 1048576.0,
                        expected / 1048576.0);
            EXPECT_GE(expected, held) << side;
        }
    }
}

} // namespace

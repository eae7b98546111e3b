// Map terrain benchmark: a 512 x 512 map's MapBin member loaded and its blocks built; a 1008 x 1008
// map's member read, written and all its blocks rebuilt; beside plain memory copies of the same bytes.
#include "bench_map_bin.h"
#include "path/gpathmap.h"
#include "raster/g_vertex_buffer.h"
#include "stx/memfile.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::vector<uint8_t>& MapBin(uint32_t side) {
    static std::map<uint32_t, std::vector<uint8_t>> made;
    auto found = made.find(side);
    if (found == made.end()) found = made.emplace(side, MakeBenchMapBin(side)).first;
    return found->second;
}

// A map that is drawn: loaded, and its vertex buffer made and filled.
void BM_LoadAndBuildBlocks(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = MapBin(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        const auto map = LoadBenchMap(bytes);
        benchmark::DoNotOptimize(&map->TerrainVertexBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadAndBuildBlocks)->Arg(512)->Arg(1008)->Unit(benchmark::kMillisecond);

// A map nobody draws (a server, a headless run): its section records and no vertices.
void BM_LoadHeadless(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = MapBin(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadBenchMap(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadHeadless)->Arg(512)->Arg(1008)->Unit(benchmark::kMillisecond);

void BM_WriteMapBin(benchmark::State& state) {
    const auto map = LoadBenchMap(MapBin(static_cast<uint32_t>(state.range(0))));
    const uint32_t expected = static_cast<uint32_t>(MapBin(static_cast<uint32_t>(state.range(0))).size());
    size_t written = 0;
    for (auto _ : state) {
        // Sized up front: what is measured is the map's writing, not the growth of a memory buffer.
        auto writer = std::make_shared<stx::memfile::writer>(expected);
        map->WriteBinary(writer);
        written = writer->bytes().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}
BENCHMARK(BM_WriteMapBin)->Arg(1008)->Unit(benchmark::kMillisecond);

void BM_RebuildAllBlocks(benchmark::State& state) {
    const auto map = LoadBenchMap(MapBin(static_cast<uint32_t>(state.range(0))));
    map->TerrainVertexBuffer();
    const int64_t vertexBytes = int64_t{map->BlockCount()} * 289 * 48;
    for (auto _ : state)
        map->RebuildTerrainBlocks(0, 0, static_cast<int32_t>(map->Width()),
                                  static_cast<int32_t>(map->Height()));
    state.SetBytesProcessed(state.iterations() * vertexBytes);
}
BENCHMARK(BM_RebuildAllBlocks)->Arg(512)->Arg(1008)->Unit(benchmark::kMillisecond);

// The path map every map builds with its grids, sized to the world: part of loading, not of the terrain.
void BM_PathMapOfTheMap(benchmark::State& state) {
    const float world = static_cast<float>(state.range(0) * 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<gpathmap>(world, world));
}
BENCHMARK(BM_PathMapOfTheMap)->Arg(512)->Arg(1008)->Unit(benchmark::kMillisecond);

// References: one copy of the member's bytes into fresh memory (what reading or writing them costs at
// the least), and one fill of the vertex buffer's bytes (what writing the block vertices costs at the least).
void BM_ReferenceCopyMapBin(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = MapBin(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReferenceCopyMapBin)->Arg(512)->Arg(1008)->Unit(benchmark::kMillisecond);

void BM_ReferenceFillVertices(benchmark::State& state) {
    const uint32_t blocks =
        static_cast<uint32_t>(state.range(0) / 16) * static_cast<uint32_t>(state.range(0) / 16);
    GVertexBuffer buffer(blocks * 289, 48);
    for (auto _ : state) {
        auto lock = buffer.Lock();
        std::memset(lock.Data(), 0x5a, size_t{blocks} * 289 * 48);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{blocks} * 289 * 48);
}
BENCHMARK(BM_ReferenceFillVertices)->Arg(512)->Arg(1008)->Unit(benchmark::kMillisecond);

// Fresh memory of the size a load fills besides its path map (grids and vertex buffer), mapped and
// written once: the first-touch cost every load pays, which this machine makes high.
void BM_ReferenceFreshMemory(benchmark::State& state) {
    const size_t side = static_cast<size_t>(state.range(0));
    const size_t bytes = (side / 16) * (side / 16) * 289 * 48 + (side + 1) * (side + 1) * 30;
    for (auto _ : state) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            break;
        }
        std::memset(memory, 0x5a, bytes);
        benchmark::ClobberMemory();
        munmap(memory, bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReferenceFreshMemory)->Arg(512)->Arg(1008)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-map-");
    const BenchEngine engine;
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nRatios to plain memory operations on the same bytes (processor time, kernel time included):\n");
    for (const char* side : {"512", "1008"}) {
        const std::string arg = std::string("/") + side;
        PrintCpuRatio(reporter, "BM_LoadAndBuildBlocks" + arg, "BM_ReferenceCopyMapBin" + arg);
        PrintCpuRatio(reporter, "BM_LoadAndBuildBlocks" + arg, "BM_ReferenceFreshMemory" + arg);
        PrintCpuRatio(reporter, "BM_LoadAndBuildBlocks" + arg, "BM_PathMapOfTheMap" + arg);
        PrintCpuRatio(reporter, "BM_WriteMapBin" + arg, "BM_ReferenceCopyMapBin" + arg);
        PrintCpuRatio(reporter, "BM_RebuildAllBlocks" + arg, "BM_ReferenceFillVertices" + arg);
    }
    std::printf("Target: a 512 x 512 map loads and builds its blocks in under 50 ms.\n");
    benchmark::Shutdown();
    return 0;
}

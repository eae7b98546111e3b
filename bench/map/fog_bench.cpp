// Fog-of-war benchmark: the per-step pass of a 1008 x 1008 map (2016 x 2016 fog cells in 9 sections)
// with 2,000 revealing units of radius 300, on its eight threads and on one, beside a plain memset of
// the same fog bits.
#include "bench_map_bin.h"
#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_of_war_section.h"
#include "map/g_fog_view.h"
#include "map/g_fog_worker_pool.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t MapSide = 1008;
constexpr int UnitCount = 2000;
constexpr float UnitRadius = 300.0f;

// A BI of player 1 filed in its cell's list, as the unit code files BIs.
class FogUnit : public GMapObjectBase {
public:
    FogUnit(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id, float x, float y)
        : GMapObjectBase(GObjectKind::BI, map, objectTemplate, id, x, y, 0, 0.0f, {1, 0, 0}, {0, 0, 1}) {}
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.players[1].BIs, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.players[1].BIs, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.players[1].BIs); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState&) override {}
    void SetRenderPosition(float, float, float) override {}
    int32_t GetPlayer() const override { return 1; }
};

class FogTemplate : public GMapObjectBaseTemplate {
public:
    FogTemplate() : GMapObjectBaseTemplate(GObjectKind::Plain, "FogUnit") {}
    GTemplateTypeBits GetTypeBits() const override { return 0; }
    GMapObjectBase* CreateObject(GAIMap&, uint32_t, const GMapLocation&, float, const GVector3&,
                                 const GVector3&, int32_t) override {
        return nullptr;
    }
};

class FogUnits : public GUnitServices {
public:
    GFogUnitView FogUnitView(const GMapObjectBase&) override { return {UnitRadius, 0.0f}; }
};

class LocalPlayerOne : public GFogView {
public:
    int32_t LocalPlayer() override { return 1; }
};

// The map with its units, made once; the units are deleted with the map's cells.
GAIMap& FogMap() {
    static FogTemplate unitTemplate;
    static const std::unique_ptr<GAIMap> map = [] {
        auto made = std::make_unique<GAIMap>(BenchMapContext(), 0, "Fog", MapSide, MapSide);
        std::mt19937 random(45);
        std::uniform_real_distribution<float> place(0.0f, made->WorldWidth() - 1.0f);
        for (int k = 0; k < UnitCount; ++k) {
            const float x = place(random), y = place(random);
            auto* unit = new FogUnit(*made, unitTemplate, static_cast<uint32_t>(k + 1), x, y);
            unit->LinkToCell(*unit->CurrentCell);
        }
        return made;
    }();
    return *map;
}

// Processor time of every thread of the process, in milliseconds.
double ProcessMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Passes on `threads` threads. The counter all_cpu_ms is the processor time of every thread per
// pass: what the split costs in work, which a loaded machine does not stretch as it does wall time.
void RunPasses(benchmark::State& state, uint32_t threads) {
    GAIMap& map = FogMap();
    engine_settings->fogPassThreads = threads;
    const double before = ProcessMilliseconds();
    for (auto _ : state) {
        map.UpdateFogofWar();
        benchmark::DoNotOptimize(map.FogSections().front()->bits.data());
    }
    state.counters["all_cpu_ms"] = (ProcessMilliseconds() - before) / static_cast<double>(state.iterations());
    engine_settings->fogPassThreads = FogWorkerCount;
}

void BM_FogPass(benchmark::State& state) { RunPasses(state, FogWorkerCount); }
BENCHMARK(BM_FogPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pass on the calling thread alone, for the speed-up of the eight.
void BM_FogPassOneThread(benchmark::State& state) { RunPasses(state, 1); }
BENCHMARK(BM_FogPassOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Between the two, for how the pass scales.
void BM_FogPassOnThreads(benchmark::State& state) { RunPasses(state, static_cast<uint32_t>(state.range(0))); }
BENCHMARK(BM_FogPassOnThreads)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceMemsetFogBits(benchmark::State& state) {
    GAIMap& map = FogMap();
    for (auto _ : state)
        for (const auto& section : map.FogSections()) {
            std::memset(section->bits.data(), 0xff, section->bits.size());
            benchmark::ClobberMemory();
        }
}
BENCHMARK(BM_ReferenceMemsetFogBits)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass's thread overhead alone: eight threads started and joined with nothing to do.
void BM_ReferenceStartJoinEightThreads(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::thread> workers;
        workers.reserve(8);
        for (int k = 0; k < 8; ++k)
            workers.emplace_back([] {});
        for (std::thread& worker : workers)
            worker.join();
    }
}
BENCHMARK(BM_ReferenceStartJoinEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kept threads' cost alone: one pass of the fog pass's pool with nothing to do, every thread
// woken and waited for (the pass's threads are started once and woken every pass).
void BM_ReferenceEmptyPoolPass(benchmark::State& state) {
    const std::shared_ptr<GFogWorkerPool> pool = SharedFogWorkerPool(FogWorkerCount);
    for (auto _ : state)
        pool->Run([](uint32_t) {});
}
BENCHMARK(BM_ReferenceEmptyPoolPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the caller sharing out work that is already done: the caller does not wait for the
// threads to wake, only for those that started.
void BM_ReferenceEmptySharedPass(benchmark::State& state) {
    const std::shared_ptr<GFogWorkerPool> pool = SharedFogWorkerPool(FogWorkerCount);
    for (auto _ : state)
        pool->Share([] {}, FogWorkerCount - 1);
}
BENCHMARK(BM_ReferenceEmptySharedPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass's bit work alone, on the calling thread: every section cleared and every unit's circle
// revealed into all of its rows, by plain stores as the pass's bands do (circles outside a section
// return at once).
void BM_FogRevealOnOneThread(benchmark::State& state) {
    GAIMap& map = FogMap();
    std::vector<std::array<float, 2>> centres;
    for (const GMapCell& cell : map.Cells())
        for (const GMapObjectBase* unit = cell.players[1].BIs.head; unit; unit = unit->NextInCell)
            centres.push_back({unit->x, unit->y});
    for (auto _ : state)
        for (const auto& section : map.FogSections()) {
            section->ClearBits();
            for (const std::array<float, 2>& centre : centres)
                section->RevealCircleRows(centre.data(), UnitRadius, 0, section->blocksDown * FogCellsPerBlock);
            benchmark::DoNotOptimize(section->bits.data());
        }
}
BENCHMARK(BM_FogRevealOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-fog-");
    const BenchEngine engine;
    unit_services.exchange(std::make_shared<FogUnits>());
    fog_view.exchange(std::make_shared<LocalPlayerOne>());
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double pass = reporter.Real("BM_FogPass/real_time");
    const double memset = reporter.Real("BM_ReferenceMemsetFogBits/real_time");
    const double onThread = reporter.Real("BM_FogPassOneThread/real_time");
    if (pass > 0 && memset > 0)
        std::printf("\nFog pass %s per pass (wall clock), %.1f x the memset of its bits (%s).\n",
                    BenchDurationText(pass).c_str(), pass / memset, BenchDurationText(memset).c_str());
    if (pass > 0 && onThread > 0)
        std::printf("On %u threads %.2f times as fast as on one (%s); target: at least 4.\n", FogWorkerCount,
                    onThread / pass, BenchDurationText(onThread).c_str());
    benchmark::Shutdown();
    return 0;
}

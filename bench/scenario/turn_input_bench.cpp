// Turn input benchmark: one player's turn of 255 ground orders (input kind 2, each with its own goal
// and drag), each to a selection of 200 creatures, dispatched as the step does it; every order lays
// the group out in rows and files one record per creature in the unit-order queue, replacing the
// creature's order of the previous event. Beside it, the reference: the same layouts on plain
// arrays, with no dispatch, selection entries, unit services or queue around them.
#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/scenario_owner.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/group_order_layout.h"
#include "script/state.h"
#include "support/bench_creatures.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/bench_walker.h"
#include "support/installed_service.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Measures how long the scenario takes to dispatch a turn of group orders, against the bare layout
// computation on arrays. MakeOrders and MakePositions use fixed seeds, so both benchmarks lay out
// the same groups for the same goals. The first fills a player's selection and input queue and
// times ProcessInputEvents alone; the second calls LayOutGroupOrder directly. The main function
// pairs the two by selection size and prints the ratio of their us_per_turn counters.
constexpr uint32_t ordersPerTurn = 255;
constexpr uint32_t turns = 20;

// The goal and the point where the drag ends; an order without a drag has both at the same place.
struct Order {
    float x, y, endX, endY;
};

std::vector<Order> MakeOrders() {
    std::vector<Order> orders;
    BenchWalker random{12345};
    for (uint32_t i = 0; i < ordersPerTurn; ++i) {
        random.Step();
        // Goals lie between 100 and 8099 on each axis. The shift gives y other bits of the same
        // random value than x.
        const float x = static_cast<float>(random.random % 8000u) + 100.0f;
        const float y = static_cast<float>((random.random >> 13) % 8000u) + 100.0f;
        // Every other order is dragged, so both facings are laid out.
        orders.push_back({x, y, x + (i % 2 ? 60.0f : 0.0f), y + (i % 2 ? 20.0f : 0.0f)});
    }
    return orders;
}

// Scatters the group between 1000 and 2999 on each axis. The sequence does not depend on count, so
// a group of 60 stands exactly where the first 60 of 200 do.
std::vector<GMapLocation> MakePositions(uint32_t count) {
    std::vector<GMapLocation> positions;
    BenchWalker random{777};
    for (uint32_t k = 0; k < count; ++k) {
        random.Step();
        positions.push_back({static_cast<float>(random.random % 2000u) + 1000.0f,
                             static_cast<float>((random.random >> 11) % 2000u) + 1000.0f, 0});
    }
    return positions;
}

void BM_TurnOfOrders(benchmark::State& state) {
    const auto selected = static_cast<uint32_t>(state.range(0));
    LuaState scripts;
    scripts.Open();
    LuaEngineMainState = &scripts;
    // Installed through a global pointer, so it has to outlive every scenario below and is
    // uninstalled before this function returns.
    BenchUnitServices services;
    test::InstallService(unit_services, &services);
    BenchCreatureTemplate creatureTemplate{"Bench-Spearman"};
    const std::vector<Order> orders = MakeOrders();
    double seconds = 0;
    size_t records = 0;
    for (auto _ : state) {
        auto scenario = MakeScenario(1, 13, scripts);
        RunningFrameScenario() = scenario;
        GAIMap& map = *scenario->Maps().Add("Bench", 320, 320);
        GPlayer& player = *scenario->Player(1);
        // Filled directly: the selection's own insertion stops at 60 entries.
        for (const GMapLocation& at : MakePositions(selected)) {
            GMapObjectBase* unit = map.NewObject(scripts, &creatureTemplate, scenario->NextObjectID("Bench"),
                                                 at, 0, {1, 0, 0}, {0, 0, 1}, 1);
            unit->Flags |= 0x1000;
            player.selection.entries.push_back(GSelectionEntry(unit->As<GUnitBI>(), nullptr));
        }
        // The entries were appended in creation order, past the selection's own insertion, so they
        // are put in order here before any event uses them.
        player.selection.Sort();
        for (uint32_t turn = 0; turn < turns; ++turn) {
            for (const Order& order : orders) {
                // Processing uses up the queue, so the events are built anew for each turn,
                // outside the clock.
                GInputEvent event(GInputEventKind::TaskToLocation);
                // Parameters go by position: goal x and y in the second and third places, the end
                // of the drag in the fourth and fifth.
                event.parameters = {GEventValue(false),
                                    GEventValue::Number(order.x),
                                    GEventValue::Number(order.y),
                                    GEventValue::Number(order.endX),
                                    GEventValue::Number(order.endY),
                                    GEventValue::Number(0)};
                player.inputQueue.push_back(std::move(event));
            }
            // Only the dispatch is timed. No step is run in between, so each turn starts from the
            // same creature positions.
            const auto start = std::chrono::steady_clock::now();
            scenario->ProcessInputEvents();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Reads the size of the last batch, which relies on the turn having filed at least
            // one.
            records = scenario->UnitOrders().Batch(scenario->UnitOrders().BatchCount() - 1).size();
            // Empties the queue so that records do not pile up from turn to turn and make later
            // turns differ from the first.
            scenario->UnitOrders().Clear();
        }
        RunningFrameScenario().reset();
    }
    benchmark::DoNotOptimize(records);
    // Reached only after the loop has released the last scenario; the service, the script state
    // pointer and the script state are then taken down in that order.
    test::InstallService(unit_services, nullptr);
    LuaEngineMainState = nullptr;
    scripts.Close();
    // With 5 iterations of 20 turns, 0.5 seconds in total come to 5,000 microseconds per turn.
    state.counters["us_per_turn"] = seconds * 1e6 / (double(state.iterations()) * turns);
}

// The layouts alone: positions and radii in plain arrays, destinations written to an array.
void BM_PlainLayouts(benchmark::State& state) {
    const auto selected = static_cast<uint32_t>(state.range(0));
    const std::vector<Order> orders = MakeOrders();
    const std::vector<GMapLocation> positions = MakePositions(selected);
    std::vector<GroupLayoutSlot> slots(selected);
    std::vector<float> destinations(2 * selected);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t turn = 0; turn < turns; ++turn)
            for (const Order& order : orders) {
                // The slots are filled again for each order, since the layout works in place on
                // the array left by the order before.
                for (uint32_t k = 0; k < selected; ++k)
                    slots[k] = {k, positions[k].x, positions[k].y, 4.0f};
                std::array<float, 2> drag{order.endX - order.x, order.endY - order.y};
                // A drag of 8 units or less counts as none. The dragged orders, at 60 by 20, give
                // 4000 and keep their direction; 5 by 5 would give 50 and be dropped.
                if (drag[0] * drag[0] + drag[1] * drag[1] <= 64.0f) drag = {0.0f, 0.0f};
                LayOutGroupOrder(order.x, order.y, drag, slots);
                for (const GroupLayoutSlot& slot : slots) {
                    // Writes through the slot's entry number, so each destination reaches its own
                    // creature whatever order the slots are in after the layout.
                    destinations[2 * slot.entry] = slot.destX;
                    destinations[2 * slot.entry + 1] = slot.destY;
                }
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(destinations.data());
    }
    state.counters["us_per_turn"] = seconds * 1e6 / (double(state.iterations()) * turns);
}

// Both benchmarks need the same arguments and iteration count, because main pairs them by names
// that contain both.
BENCHMARK(BM_TurnOfOrders)->Arg(200)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainLayouts)->Arg(200)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const test::ScopedTempFolder folder("qm-bench-turn-input-");
    const BenchEngine engine;
    // Set after the engine is created and before any benchmark runs.
    engine_settings->singleThreadedStep = true;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* count : {"200", "60"}) {
        const BenchRunTimes* turn = reporter.Find(std::string("BM_TurnOfOrders/") + count + "/iterations:5");
        const BenchRunTimes* plain = reporter.Find(std::string("BM_PlainLayouts/") + count + "/iterations:5");
        // Skips a size when a filter left out either side or the reference time is not above zero,
        // and still reports the other size.
        if (!turn || !plain || plain->Counter("us_per_turn") <= 0) continue;
        const double turnUs = turn->Counter("us_per_turn"), plainUs = plain->Counter("us_per_turn");
        std::printf(
            "turn of %u orders to %s selected creatures: %.0f us, plain layouts %.0f us: ratio %.2f\n",
            ordersPerTurn, count, turnUs, plainUs, turnUs / plainUs);
    }
    benchmark::Shutdown();
    return 0;
}

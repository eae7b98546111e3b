// One step's interface synchronisation: InterfaceData (20 entries) mirrored, the player events
// raised (resources every step, the selection event of 50 selected creatures every step because they
// move), and one window of 30 controls tied to units and groups refreshed through the generic
// synchroniser. The controls are stand-ins on the control base, 20 tied to selection entries and 10
// to numbered groups, each reading one number as a button's or a progress bar's link does. Beside
// it, the controls' 30 script calls alone, once from the chunk cache and once compiled at every call.
#include "core/engine_globals.h"
#include "core/scenario_owner.h"
#include "gui/gui_control.h"
#include "gui/gui_synchronisers.h"
#include "gui/gui_window.h"
#include "interface/g_interface.h"
#include "interface/g_interface_requests.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "support/bench_creatures.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/installed_service.h"
#include "support/temp_folder.h"
#include "userdata/user_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SelectedUnits = 50;
constexpr int TiedControls = 30;
constexpr int UnitTiedControls = 20;

// A control tied to a unit or a group, as a button's cooldown or a progress bar's fill.
// The frame's scenario, as the engine core hands it to the interface.
class ScenarioHooks : public InterfaceEngineHooks {
public:
    GScenario* Scenario() override { return RunningScenario(); }
};

class TiedBar : public GUIControl {
public:
    TiedBar(GUIWindow& window, int32_t link, std::string script)
        : GUIControl(window, 0, 0, 1, 100, 10, 0, 0), link_(link), script_(std::move(script)) {}
    void Render(GUIRenderList&, int32_t, int32_t, int32_t, bool) override {}
    void PushToScript(LuaState& state) override { state.PushNil(); }
    void RefreshLinks(GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer&) override {
        value = generic.Synchronize(link_, script_);
    }
    float value = 0.0f;

private:
    int32_t link_;
    std::string script_;
};

const char* UnitScript(int control) {
    return control % 2 ? "return Unit * 0.5" : "if Unit then return 1 end return 0";
}
const char* GroupScript() {
    return "return GroupNumber + 1";
}

struct World {
    LuaState scripts;
    BenchUnitServices services;
    BenchCreatureTemplate creatureTemplate{"Bench-Archer"};
    std::shared_ptr<GScenario> scenario;
    std::unique_ptr<GInterface> ui;
    GInterfaceRequests box;
    std::vector<GMapObjectBase*> units;
    std::vector<TiedBar*> bars;

    World() {
        scripts.Open();
        LuaEngineMainState = &scripts;
        test::InstallService(unit_services, &services);
        scripts.DoString("InterfaceData = {} for i = 1, 20 do InterfaceData['Key' .. i] = i end", "bench");
        scenario = MakeScenario(1, 13, scripts);
        RunningFrameScenario() = scenario;
        GAIMap& map = *scenario->Maps().Add("Bench", 64, 64);
        GPlayer& player = *scenario->Player(1);
        for (int i = 0; i < SelectedUnits; ++i) {
            const GMapLocation at{100.0f + 10.0f * static_cast<float>(i % 10),
                                  100.0f + 10.0f * static_cast<float>(i / 10), 0};
            GMapObjectBase* unit = map.NewObject(scripts, &creatureTemplate, scenario->NextObjectID("Bench"),
                                                 at, 0, {1, 0, 0}, {0, 0, 1}, 1);
            units.push_back(unit);
            player.selection.entries.push_back(GSelectionEntry(unit->As<GUnitBI>(), nullptr));
            player.numberedGroups[i % 10].entries.push_back(GSelectionEntry(unit->As<GUnitBI>(), nullptr));
        }
        player.selection.Sort();
        ui = std::make_unique<GInterface>("", "", std::make_shared<ScenarioHooks>());
        // Declared as the interface scripts declare their globals, so the handlers may set them.
        for (const char* name : {"Pop", "Count"})
            ui->Globals().Set(LuaValue::String(ui->global->NewStringFromText(name)), LuaValue::Number(0));
        ui->DoString("CallBack.OnResourcesChanged = function(r, p, c) Pop = p end "
                     "CallBack.OnSelectionChanged3 = function(t, many) Count = t.Count end",
                     "bench");
        GUIWindowLayout layout;
        layout.placement.width = 400;
        layout.placement.height = 300;
        GUIWindow& window = ui->gui->RegisterWindow(1, std::make_unique<GUIWindow>(*ui->gui, layout));
        for (int c = 0; c < TiedControls; ++c) {
            auto bar = c < UnitTiedControls
                           ? std::make_unique<TiedBar>(window, 1 + c, UnitScript(c))
                           : std::make_unique<TiedBar>(window, 1000 + (c - UnitTiedControls), GroupScript());
            bars.push_back(bar.get());
            window.AddControl(std::move(bar));
        }
    }
    ~World() {
        ui.reset();
        RunningFrameScenario().reset();
        scenario.reset();
        test::InstallService(unit_services, nullptr);
        LuaEngineMainState = nullptr;
        scripts.Close();
    }
    GInterfaceStep Step(uint32_t count) {
        GInterfaceStep step;
        step.stepCount = count;
        step.player = scenario->Player(1);
        step.mainState = &scripts;
        return step;
    }
};

World* world = nullptr;

void SyncStep(benchmark::State& state) {
    uint32_t count = 100;
    for (auto _ : state) {
        // The selection moves, so every step raises the selection event as a moving army does.
        GMapObjectBase& mover = *world->units[count % SelectedUnits];
        mover.SetLocation(mover.x + 1.0f, mover.y, 0);
        world->ui->SyncInterfaceData(world->Step(++count), world->box);
    }
    // What the step's work reached: the selection event's count and the tied values.
    float tiedSum = 0;
    for (const TiedBar* bar : world->bars)
        tiedSum += bar->value;
    state.counters["event count"] =
        world->ui->Globals().Get(LuaValue::String(world->ui->global->NewStringFromText("Count"))).AsNumber();
    state.counters["tied sum"] = tiedSum;
}

// The 30 tied controls' script calls alone, from the chunk cache.
void TiedCallsCached(benchmark::State& state) {
    GenericChunkCache chunks;
    CGeneric_Syncronizer generic(world->scripts, *world->scenario->Player(1), chunks);
    float sum = 0;
    for (auto _ : state)
        for (int c = 0; c < TiedControls; ++c)
            sum += c < UnitTiedControls ? generic.Synchronize(1 + c, UnitScript(c))
                                        : generic.Synchronize(1000 + c - UnitTiedControls, GroupScript());
    benchmark::DoNotOptimize(sum);
    state.counters["tied sum"] = sum / static_cast<float>(state.iterations());
}

// The same calls with a cache emptied before each, so every text compiles again at every call.
void TiedCallsCompiledEachTime(benchmark::State& state) {
    float sum = 0;
    for (auto _ : state)
        for (int c = 0; c < TiedControls; ++c) {
            GenericChunkCache chunks;
            CGeneric_Syncronizer generic(world->scripts, *world->scenario->Player(1), chunks);
            sum += c < UnitTiedControls ? generic.Synchronize(1 + c, UnitScript(c))
                                        : generic.Synchronize(1000 + c - UnitTiedControls, GroupScript());
        }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(SyncStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(TiedCallsCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(TiedCallsCompiledEachTime)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-interface-");
    std::filesystem::create_directories("user");
    const BenchEngine engine(BenchRaster::none);
    *user_folder = "user";
    {
        World built;
        world = &built;
        benchmark::Initialize(&argc, argv);
        BenchReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintCpuRatio(reporter, "TiedCallsCompiledEachTime", "TiedCallsCached");
        benchmark::Shutdown();
        world = nullptr;
    }
    return 0;
}

// One GUI frame: 30 windows, each with the default frame and 40 controls that draw a coloured quad and
// a line of text, queued, sorted and drawn through the stand-in device. The reference makes the same
// raster draws from commands built once beforehand, in the same order, so the difference is what
// queueing, sorting and the pass's states cost. Allocations are counted by replacing the global
// operator new.
#include "allocation_counter.h"
#include "gui/gui_control.h"
#include "gui/gui_manager.h"
#include "gui/gui_window.h"
#include "raster/dds_writer.h"
#include "raster/g_font.h"
#include "raster/raster_draw.h"
#include "raster/raster_fonts.h"
#include "raster/raster_screen_quads.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int WindowCount = 30;
constexpr int ControlsPerWindow = 40;

GFont* font = nullptr;

// A label: a backing quad and its text, as a static text control draws.
class Label : public GUIControl {
public:
    Label(GUIWindow& window, int32_t x, int32_t y, std::string text)
        : GUIControl(window, 0, 0, 1, 100, 7, x, y), text_(std::move(text)) {}
    void Render(GUIRenderList& list, int32_t x, int32_t y, int32_t depth, bool) override {
        list.AddColoredQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                            static_cast<float>(y + height), depth, {0.1f, 0.1f, 0.1f, 0.8f});
        list.AddText(font, text_, static_cast<float>(x + 2), static_cast<float>(y + 1), depth + 1,
                     {1, 1, 1, 1});
    }
    void PushToScript(LuaState& state) override { state.PushNil(); }

private:
    std::string text_;
};

struct Scene {
    LuaState state;
    std::unique_ptr<GUIManager> manager;

    // Six columns and five rows of windows filling the device's screen, each window overlapping none.
    Scene() {
        state.Open();
        manager = std::make_unique<GUIManager>(state);
        manager->QueueCommands();
        const int32_t columnWidth = manager->RenderList().ScreenWidth() / 6;
        const int32_t rowHeight = manager->RenderList().ScreenHeight() / 5;
        for (int w = 0; w < WindowCount; ++w) {
            GUIWindowLayout layout;
            layout.x = 8 + (w % 6) * columnWidth;
            layout.y = 8 + (w / 6) * rowHeight;
            layout.depthPos = w % 5;
            layout.width = columnWidth - 16;
            layout.height = rowHeight - 16;
            layout.interiorColor = {0.2f, 0.2f, 0.3f, 0.9f};
            layout.borderColor = {1, 1, 1, 1};
            GUIWindow& window =
                manager->RegisterWindow(layout.depthPos, std::make_unique<GUIWindow>(*manager, layout));
            for (int c = 0; c < ControlsPerWindow; ++c)
                window.AddControl(std::make_unique<Label>(
                    window, 4 + (c % 2) * (layout.width / 2), 4 + (c / 2) * (layout.height - 8) / 20,
                    "Label " + std::to_string(w) + "." + std::to_string(c)));
        }
    }
    ~Scene() {
        manager.reset();
        state.Close();
        state.FreeStacks();
    }
};

Scene* scene = nullptr;

const std::vector<std::array<float, 3>> playerColours(9, {1, 1, 1});

void Frame(benchmark::State& state) {
    scene->manager->Render(playerColours, {1, 1, 1}, {1, 1, 1});
    const uint64_t before = AllocationCount();
    for (auto _ : state)
        scene->manager->Render(playerColours, {1, 1, 1}, {1, 1, 1});
    state.counters["allocs/frame"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
    scene->manager->QueueCommands();
    state.counters["commands"] = static_cast<double>(scene->manager->RenderList().Commands().size());
    state.counters["screen width"] = scene->manager->RenderList().ScreenWidth();
    state.counters["screen height"] = scene->manager->RenderList().ScreenHeight();
    scene->manager->RenderList().Clear();
}

void QueueAndSort(benchmark::State& state) {
    for (auto _ : state) {
        scene->manager->QueueCommands();
        scene->manager->RenderList().Sort();
        benchmark::DoNotOptimize(scene->manager->RenderList().Order().data());
        scene->manager->RenderList().Clear();
    }
}

// The draw pass's first step: clearing the depth and stencil buffer of the whole screen.
void DepthClear(benchmark::State& state) {
    for (auto _ : state)
        RasterClearDepthStencil(0, 1.0f);
}

// The same draws from commands queued and sorted once: the raster work no GUI can avoid.
void ReadyMadeDraws(benchmark::State& state) {
    GUIRenderList& list = scene->manager->RenderList();
    scene->manager->QueueCommands();
    list.Sort();
    std::vector<GUIRenderCommand> commands;
    for (const uint32_t index : list.Order())
        commands.push_back(list.Commands()[index]);
    std::vector<GUITextSlot> texts;
    for (const GUIRenderCommand& command : commands)
        if (command.kind == GUICommandKind::Text) texts.push_back(list.TextSlot(command.textSlot));
    list.Clear();
    for (auto _ : state) {
        size_t text = 0;
        for (const GUIRenderCommand& c : commands) {
            if (c.kind == GUICommandKind::Text) {
                const GUITextSlot& slot = texts[text++];
                c.font->DrawText(slot.text, c.first, c.count, c.corners[0].x, c.corners[0].y, c.z,
                                 slot.spans.data(), slot.spans.size(), c.alpha, false);
            } else {
                RasterDrawTexturedQuadUV(c.texture, c.corners.data(), c.z, c.uv.data(), c.colour);
            }
        }
    }
}

BENCHMARK(Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(QueueAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadyMadeDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(DepthClear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-gui-");
    std::filesystem::create_directories("Art/Interface");
    test::WriteFile(
        "Art/Interface/StandardWindow.dds",
        test::DDSBytes(test::DDSHeaderFor(D3DFMT_A8R8G8B8, 64, 64, 1), std::string(64 * 64 * 4, '\0')));
    const BenchEngine engine(BenchRaster::deviceAndModules);
    font = RasterGetFont("DejaVu Sans", 12, 400, false, false, false);
    {
        Scene built;
        scene = &built;
        benchmark::Initialize(&argc, argv);
        BenchReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintCpuRatio(reporter, "Frame", "ReadyMadeDraws");
        benchmark::Shutdown();
        scene = nullptr;
    }
    return 0;
}

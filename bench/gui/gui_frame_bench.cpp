// One GUI frame: 30 windows, each with the default frame and 40 controls with text, queued, sorted and
// drawn through the stand-in device: once with label controls that draw a coloured quad and a line of
// text each, once with the real controls (buttons, check boxes, lists with scroll bars, drop boxes).
// The reference makes the same raster draws as the label frame from commands built once beforehand,
// in the same order, so the difference is what queueing, sorting and the pass's states cost.
// Allocations are counted by replacing the global operator new.
#include "allocation_counter.h"
#include "d3d9/d3d9.h"
#include "gui/gui_button.h"
#include "gui/gui_check_box.h"
#include "gui/gui_control.h"
#include "gui/gui_drop_box.h"
#include "gui/gui_list.h"
#include "gui/gui_manager.h"
#include "gui/gui_window.h"
#include "raster/dds_writer.h"
#include "raster/g_font.h"
#include "raster/raster_draw.h"
#include "raster/raster_fonts.h"
#include "raster/raster_screen_quads.h"
#include "raster/raster_state.h"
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

// Per window: 20 buttons with captions, 12 check boxes, 4 lists of 10 entries showing 4 rows and a
// scroll bar, and 4 drop boxes of 10 entries: 40 controls, each drawing text.
void AddRealControls(GUIWindow& window, int w) {
    const int32_t column = window.width / 2;
    const GUIColor white{1, 1, 1, 1};
    GTexture* art = window.Manager().RenderList().DefaultTexture(GUIWindowTexture);
    for (int c = 0; c < 20; ++c) {
        GUIButtonLook look;
        look.up = TextureInfo(art, 0, 0, 32, 16, false);
        look.down = TextureInfo(art, 0, 16, 32, 32, false);
        look.over = look.up;
        look.interiorColor = {0.6f, 0.6f, 0.7f, 1};
        look.caption = "<span color='ffcc00'>B</span>utton " + std::to_string(w) + "." + std::to_string(c);
        look.textColor = white;
        look.textAlignment = 2;
        look.font = font;
        window.AddControl(std::make_unique<GUIButton>(window, 0, 0, 1, column - 8, 7, 4 + (c % 2) * column,
                                                      4 + (c / 2) * 8, std::move(look)));
    }
    for (int c = 0; c < 12; ++c) {
        GUICheckBoxLook look{c % 3 == 0, white, white, "Option " + std::to_string(c), white, font};
        window.AddControl(std::make_unique<GUICheckBox>(window, 0, 0, 1, 4 + (c % 2) * column,
                                                        84 + (c / 2) * 8, std::move(look)));
    }
    const GUIListLook listLook{{0, 0, 0, 0.5f}, white, white, white, font};
    for (int c = 0; c < 4; ++c) {
        auto list = std::make_unique<GUIList>(window, 0, 0, 1, column - 8, 60, 4 + (c % 2) * column,
                                              132 + (c / 2) * 10, listLook);
        for (int e = 0; e < 10; ++e)
            list->AddEntry("Entry " + std::to_string(e), CLuaObjectRef());
        list->SetHeightInLines(4);
        window.AddControl(std::move(list));
    }
    const GUIDropBoxLook boxLook{{0.1f, 0.1f, 0.1f, 1}, white, white, white, font};
    for (int c = 0; c < 4; ++c) {
        GUIDropBox& box = GUIDropBox::Create(window, 0, 0, 1, column - 8, 4 + (c % 2) * column,
                                             152 + (c / 2) * 10, boxLook);
        for (int e = 0; e < 10; ++e)
            box.DropDown()->AddEntry("Choice " + std::to_string(e), CLuaObjectRef());
    }
}

void AddLabels(GUIWindow& window, int w) {
    for (int c = 0; c < ControlsPerWindow; ++c)
        window.AddControl(std::make_unique<Label>(window, 4 + (c % 2) * (window.width / 2),
                                                  4 + (c / 2) * (window.height - 8) / 20,
                                                  "Label " + std::to_string(w) + "." + std::to_string(c)));
}

struct Scene {
    LuaState state;
    std::unique_ptr<GUIManager> manager;

    // Six columns and five rows of windows filling the device's screen, each window overlapping none.
    explicit Scene(void (*addControls)(GUIWindow&, int)) {
        state.Open();
        manager = std::make_unique<GUIManager>(state);
        manager->QueueCommands();
        const int32_t columnWidth = manager->RenderList().ScreenWidth() / 6;
        const int32_t rowHeight = manager->RenderList().ScreenHeight() / 5;
        for (int w = 0; w < WindowCount; ++w) {
            GUIWindowLayout layout;
            layout.placement.x = 8 + (w % 6) * columnWidth;
            layout.placement.y = 8 + (w / 6) * rowHeight;
            layout.placement.depthPos = w % 5;
            layout.placement.width = columnWidth - 16;
            layout.placement.height = rowHeight - 16;
            layout.interiorColor = {0.2f, 0.2f, 0.3f, 0.9f};
            layout.borderColor = {1, 1, 1, 1};
            GUIWindow& window = manager->RegisterWindow(layout.placement.depthPos,
                                                        std::make_unique<GUIWindow>(*manager, layout));
            addControls(window, w);
        }
    }
    ~Scene() {
        manager.reset();
        state.Close();
        state.FreeStacks();
    }
};

Scene* scene = nullptr;
Scene* controlsScene = nullptr;

const std::vector<std::array<float, 3>> playerColours(9, {1, 1, 1});

void FrameOf(benchmark::State& state, GUIManager& manager) {
    // The device's record of the frame is emptied after each frame, as presenting does, so that its
    // storage stays at one frame's size and the counts are one frame's.
    IDirect3DDevice9& device = *Raster().device;
    manager.Render(playerColours, {1, 1, 1}, {1, 1, 1});
    device.ClearFrameRecord();
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        manager.Render(playerColours, {1, 1, 1}, {1, 1, 1});
        device.ClearFrameRecord();
    }
    state.counters["allocs/frame"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
    manager.Render(playerColours, {1, 1, 1}, {1, 1, 1});
    state.counters["draws"] = device.CurrentFrame().Count(D3D9Call::DrawPrimitive) +
                              device.CurrentFrame().Count(D3D9Call::DrawIndexedPrimitive);
    device.ClearFrameRecord();
    manager.QueueCommands();
    state.counters["commands"] = static_cast<double>(manager.RenderList().Commands().size());
    state.counters["screen width"] = manager.RenderList().ScreenWidth();
    state.counters["screen height"] = manager.RenderList().ScreenHeight();
    manager.RenderList().Clear();
}

void Frame(benchmark::State& state) {
    FrameOf(state, *scene->manager);
}

// The same frame with windows of real controls.
void ControlsFrame(benchmark::State& state) {
    FrameOf(state, *controlsScene->manager);
}

void ControlsQueueAndSort(benchmark::State& state) {
    GUIManager& manager = *controlsScene->manager;
    for (auto _ : state) {
        manager.QueueCommands();
        manager.RenderList().Sort();
        benchmark::DoNotOptimize(manager.RenderList().Order().data());
        manager.RenderList().Clear();
    }
}

void QueueAndSort(benchmark::State& state) {
    for (auto _ : state) {
        scene->manager->QueueCommands();
        scene->manager->RenderList().Sort();
        benchmark::DoNotOptimize(scene->manager->RenderList().Order().data());
        scene->manager->RenderList().Clear();
    }
}

// The draw pass's first step: clearing the depth and stencil buffer of the whole screen. The device only
// marks the surface; nothing in this headless frame reads it.
void DepthClear(benchmark::State& state) {
    for (auto _ : state)
        RasterClearDepthStencil(0, 1.0f);
}

// The same clear written out, as the first draw through a rasteriser makes it: the 5 MB write the
// frame saves without one.
void DepthClearWritten(benchmark::State& state) {
    IDirect3DSurface9& depth = *Raster().device->State().depthStencil;
    for (auto _ : state) {
        RasterClearDepthStencil(0, 1.0f);
        depth.WritePendingFill();
    }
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
BENCHMARK(ControlsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ControlsQueueAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(QueueAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadyMadeDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(DepthClear)->Unit(benchmark::kMillisecond);
BENCHMARK(DepthClearWritten)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-gui-");
    std::filesystem::create_directories("Art/Interface");
    for (const char* art : {"StandardWindow", "StandardScrollBar", "StandardButton"})
        test::WriteFile(
            std::string("Art/Interface/") + art + ".dds",
            test::DDSBytes(test::DDSHeaderFor(D3DFMT_A8R8G8B8, 64, 64, 1), std::string(64 * 64 * 4, '\0')));
    for (const char* art : {"StandardCheckBox", "StandardRadial"})
        test::WriteFile(
            std::string("Art/Interface/") + art + ".dds",
            test::DDSBytes(test::DDSHeaderFor(D3DFMT_A8R8G8B8, 64, 128, 1), std::string(64 * 128 * 4, '\0')));
    const BenchEngine engine(BenchRaster::deviceAndModules);
    font = RasterGetFont("DejaVu Sans", 12, 400, false, false, false);
    {
        Scene built(&AddLabels);
        Scene controls(&AddRealControls);
        scene = &built;
        controlsScene = &controls;
        benchmark::Initialize(&argc, argv);
        BenchReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintCpuRatio(reporter, "Frame", "ReadyMadeDraws");
        benchmark::Shutdown();
        scene = nullptr;
        controlsScene = nullptr;
    }
    return 0;
}

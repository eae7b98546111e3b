// Editing long texts: a keystroke at the start of a 100 KB text (multi-line and single-line edit) and
// AppendText of one chat line to a chat of 500 and of 5,000 lines, against references in the same run:
// the byte move any insertion at the start costs, and a fresh layout of the whole chat, which is what
// an append would cost if it laid out every line again.
#include "gui/gui_edit.h"
#include "gui/gui_edit_text.h"
#include "gui/gui_manager.h"
#include "gui/gui_multiline_edit.h"
#include "gui/gui_window.h"
#include "raster/dds_writer.h"
#include "raster/raster_fonts.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

GFont* font = nullptr;

// Words and line feeds: about 100 KB in lines of a few words, as a long log or a pasted document.
std::string HundredKilobytes() {
    std::string text;
    for (int line = 0; text.size() < 100 * 1024; ++line)
        text += "the quick brown fox " + std::to_string(line) + " jumps over the lazy dog\n";
    return text;
}

std::string ChatLine(int n) {
    return "\n<span color='ff8800' name='player" + std::to_string(n % 8) + "'>Player" +
           std::to_string(n % 8) + "</span>: good game, well played " + std::to_string(n);
}

std::string Chat(int lines) {
    std::string chat = "Welcome to the lobby";
    for (int n = 1; n < lines; ++n)
        chat += ChatLine(n);
    return chat;
}

struct Scene {
    LuaState state;
    std::unique_ptr<GUIManager> manager;
    GUIWindow* window = nullptr;

    Scene() {
        state.Open();
        manager = std::make_unique<GUIManager>(state);
        GUIWindowLayout layout;
        layout.placement = {.x = 10, .y = 10, .width = 600, .height = 600};
        window = &manager->RegisterWindow(0, std::make_unique<GUIWindow>(*manager, layout));
    }
    ~Scene() {
        manager.reset();
        state.Close();
        state.FreeStacks();
    }
    GUIMultilineEdit& MultilineEdit(const std::string& text) {
        GUIMultilineEditLook look;
        look.visibleLines = 20;
        look.textColor = {1, 1, 1, 1};
        look.font = font;
        return static_cast<GUIMultilineEdit&>(
            window->AddControl(std::make_unique<GUIMultilineEdit>(*window, 0, 0, 1, 400, 4, 4, look, text)));
    }
    GUIEdit& Edit(const std::string& text) {
        GUIEditLook look;
        look.textColor = {1, 1, 1, 1};
        look.font = font;
        return static_cast<GUIEdit&>(
            window->AddControl(std::make_unique<GUIEdit>(*window, 0, 0, 1, 400, 4, 4, look, text)));
    }
};

Scene* scene = nullptr;

// One typed character at the caret at 0; the backspace that takes it away again is not timed.
template <class Control> void KeystrokeAtStart(benchmark::State& state, Control& edit) {
    for (auto _ : state) {
        edit.SetCaret(0);
        edit.OnKeyInput(scene->state, 'a', false, false);
        state.PauseTiming();
        edit.OnKeyInput(scene->state, GUIKeyBack, false, false);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(edit.Text().size());
}

void MultilineKeystrokeAtStart(benchmark::State& state) {
    GUIMultilineEdit& edit = scene->MultilineEdit(HundredKilobytes());
    KeystrokeAtStart(state, edit);
    state.counters["lines"] = static_cast<double>(edit.Lines().size());
}

void EditKeystrokeAtStart(benchmark::State& state) {
    GUIEdit& edit = scene->Edit(HundredKilobytes());
    KeystrokeAtStart(state, edit);
}

// Reference: the byte move of one insertion at the start of the same text.
void InsertAtStartReference(benchmark::State& state) {
    std::string text = HundredKilobytes();
    for (auto _ : state) {
        text.insert(0, 1, 'a');
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        text.erase(0, 1);
        state.ResumeTiming();
    }
}

// Appends one line; every 256 appends the chat is set back to its size, untimed.
void AppendLineToChat(benchmark::State& state) {
    const std::string chat = Chat(static_cast<int>(state.range(0)));
    GUIMultilineEdit& edit = scene->MultilineEdit(chat);
    int n = 0;
    for (auto _ : state) {
        edit.AppendText(ChatLine(++n));
        if (n % 256 == 0) {
            state.PauseTiming();
            edit.SetText(chat);
            state.ResumeTiming();
        }
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
}

// Reference: laying the whole chat out afresh, as an append that relaid every line would.
void LayOutWholeChatReference(benchmark::State& state) {
    const std::string chat = Chat(static_cast<int>(state.range(0)));
    GUIMultilineEdit& edit = scene->MultilineEdit(chat);
    for (auto _ : state)
        edit.SetText(chat);
}

// Queueing a frame of a 5,000-line chat showing 20 lines: costs the shown lines, not the text.
void QueueChatFrame(benchmark::State& state) {
    GUIMultilineEdit& edit = scene->MultilineEdit(Chat(5000));
    edit.ScrollView(1.0f);
    GUIRenderList& list = scene->manager->RenderList();
    for (auto _ : state) {
        edit.Render(list, 10, 10, 10, true);
        list.Clear();
    }
}

BENCHMARK(MultilineKeystrokeAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditKeystrokeAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(InsertAtStartReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppendLineToChat)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayOutWholeChatReference)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(QueueChatFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-gui-edit-");
    std::filesystem::create_directories("Art/Interface");
    test::WriteFile(
        "Art/Interface/StandardScrollBar.dds",
        test::DDSBytes(test::DDSHeaderFor(D3DFMT_A8R8G8B8, 64, 64, 1), std::string(64 * 64 * 4, '\0')));
    const BenchEngine engine(BenchRaster::deviceAndModules);
    font = RasterGetFont("DejaVu Sans", 12, 400, false, false, false);
    {
        Scene built;
        scene = &built;
        benchmark::Initialize(&argc, argv);
        BenchReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintCpuRatio(reporter, "AppendLineToChat/5000", "AppendLineToChat/500");
        PrintCpuRatio(reporter, "AppendLineToChat/5000", "LayOutWholeChatReference/5000");
        benchmark::Shutdown();
        scene = nullptr;
    }
    return 0;
}

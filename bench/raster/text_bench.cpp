// The per-glyph work of text: measuring a paragraph against a plain table walk, and drawing 1,000
// glyphs against the same constant uploads and draws made from ready-made data.
#include "d3d9/d3d9.h"
#include "raster/g_font.h"
#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_fonts.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

GFont* font = nullptr;

std::string Paragraph(size_t length) {
    const std::string words = "The quick brown fox jumps over the lazy dog. ";
    std::string text;
    while (text.size() < length)
        text += words;
    text.resize(length);
    return text;
}

const std::string measured = Paragraph(10'000);
const std::string drawn = Paragraph(1'000);

void TextWidth(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(font->GetTextWidth(measured));
}

// The least any width needs: one table read and one addition per byte of ASCII text.
void TableWalk(benchmark::State& state) {
    std::array<int32_t, 256> advances{};
    for (uint32_t c = 32; c < 256; ++c)
        advances[c] = font->GetGlyph(c).Advance();
    for (auto _ : state) {
        int32_t width = 0;
        for (unsigned char c : measured)
            width += advances[c];
        benchmark::DoNotOptimize(width);
    }
}

void DrawText(benchmark::State& state) {
    const std::map<int32_t, GFontColor> spans = {{0, GFontColor{}}};
    for (auto _ : state)
        font->DrawText(drawn, 0, 1'000, -1.0f, 1.0f, 0.5f, spans, 1.0f, false);
}

// The device work DrawText cannot avoid: the same batches' constant uploads and draws, from constants
// computed once beforehand.
void PrecomputedBatches(benchmark::State& state) {
    std::vector<float> registers(254 * 4, 0.25f);
    uint32_t glyphs = 0;
    for (char c : drawn)
        glyphs += c != ' ';
    for (auto _ : state)
        for (uint32_t left = glyphs; left > 0;) {
            const uint32_t batch = left < 126 ? left : 126;
            RasterSetVertexShaderConstantF(0, registers.data(), 2 * batch + 2);
            RasterDrawIndexedPrimitive(0, 4 * batch, 2 * batch);
            left -= batch;
        }
}

BENCHMARK(TextWidth)->Unit(benchmark::kMicrosecond);
BENCHMARK(TableWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawText)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrecomputedBatches)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-text-");
    const BenchEngine engine(BenchRaster::deviceAndModules);
    font = RasterGetFont("DejaVu Sans", 12, 400, false, false, false);

    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintCpuRatio(reporter, "TextWidth", "TableWalk");
    PrintCpuRatio(reporter, "DrawText", "PrecomputedBatches");
    benchmark::Shutdown();
    return 0;
}

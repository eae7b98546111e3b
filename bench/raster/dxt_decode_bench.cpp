// Decoding a 2048 x 2048 DXT1 and DXT5 texture to A8R8G8B8 in software (GTexture::DecodeToScratch),
// against two references in the same run: the simple decoder that decodes each texel's whole block
// for that texel alone (as GetPixel does), and a plain copy of the decoded size (the memory ceiling).
#include "raster/dds_file.h"
#include "raster/dxt_blocks.h"
#include "raster/g_texture.h"
#include "stx/memfile.h"
#include "support/bench_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures how fast a square compressed texture is decoded in software, for two block formats. A
// generated DDS image is loaded once per format into a cached fixture, which the decoder under
// test and the texel-by-texel loop both read, while a plain memory copy sets the scale. All three
// report the decoded size as their bytes, so their rates compare directly, and the main function
// finds the results by name to print the ratios.
constexpr uint32_t Side = 2048;
constexpr double DecodedBytes = double{Side} * Side * 4;

// A DDS file of random blocks (a fixed generator, so every run decodes the same data).
std::vector<uint8_t> MakeDDS(D3DFORMAT format) {
    const uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    // One block covers 4 x 4 texels, so there are 512 x 512 = 262,144 of them: 2,097,152 bytes of
    // data for DXT1 and 4,194,304 for DXT5, after the headers.
    std::vector<uint8_t> file(DDSFileHeaderBytes + size_t{Side / 4} * (Side / 4) * blockBytes);
    DDS header{};
    header.size = sizeof(DDS);
    header.flags = DDSFlagCaps | DDSFlagHeight | DDSFlagWidth | DDSFlagPixelFormat;
    header.width = header.height = Side;
    header.mipMapCount = 1;
    header.pixelFormat.size = sizeof(DDSPixelFormat);
    header.pixelFormat.flags = DDSPixelFourCC;
    // D3DFMT_DXT1 and D3DFMT_DXT5 are themselves four-character codes, so the format value can go
    // into the header unchanged.
    header.pixelFormat.fourCC = static_cast<uint32_t>(format);
    std::memcpy(file.data(), &DDSMagic, 4);
    std::memcpy(file.data() + 4, &header, sizeof header);
    uint32_t seed = 12345;
    for (size_t at = DDSFileHeaderBytes; at < file.size(); ++at) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of a generator that wraps at 32 bits repeat
        // after very short cycles.
        file[at] = static_cast<uint8_t>(seed >> 24);
    }
    return file;
}

// The reader is given a bare pointer and size, so the caller should keep the vector alive and
// unresized while the texture is in use.
std::unique_ptr<GTexture> LoadTexture(const std::vector<uint8_t>& file) {
    auto texture = std::make_unique<GTexture>(1, "bench");
    texture->Load(std::make_shared<stx::memfile::reader>(file.data(), static_cast<uint32_t>(file.size())));
    return texture;
}

// The order matters on destruction: members go in reverse, so the texture is destroyed before the
// bytes it was loaded from.
struct Fixture {
    std::vector<uint8_t> file;
    std::unique_ptr<GTexture> texture;
};

// Builds a format's fixture on first use and hands out the same one afterwards. Callers ask for it
// before their timed loop, which keeps generating and loading out of the measurement. References
// stay valid as the map grows, because std::map doesn't move its elements.
Fixture& TextureOf(D3DFORMAT format) {
    static std::map<D3DFORMAT, Fixture> fixtures;
    Fixture& fixture = fixtures[format];
    if (!fixture.texture) {
        fixture.file = MakeDDS(format);
        fixture.texture = LoadTexture(fixture.file);
    }
    return fixture;
}

void SetRate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DecodedBytes));
}

void Decode(benchmark::State& state, D3DFORMAT format) {
    GTexture& texture = *TextureOf(format).texture;
    for (auto _ : state) {
        texture.DecodeToScratch();
        // Marks the decoded output as used, so the work behind it can't be optimised away.
        benchmark::DoNotOptimize(TextureScratch().data());
    }
    SetRate(state);
}

// Every texel decodes its block on its own, the way a caller without a block decoder would.
void TexelByTexel(benchmark::State& state, D3DFORMAT format) {
    GTexture& texture = *TextureOf(format).texture;
    const uint8_t* blocks = texture.base->LevelData(0);
    const uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    const auto decode = format == D3DFMT_DXT1 ? DecodeDXT1Block : DecodeDXT5Block;
    std::vector<uint32_t> out(size_t{Side} * Side);
    for (auto _ : state) {
        for (uint32_t y = 0; y < Side; ++y)
            for (uint32_t x = 0; x < Side; ++x) {
                uint32_t block[16];
                // The offset picks the block and the line below picks the texel in it. For x = 5,
                // y = 9 the block is 2 * 512 + 1 = 1025, at byte 8200 in DXT1, and the texel is 1
                // * 4 + 1 = 5.
                decode(block, blocks + (size_t{y / 4} * (Side / 4) + x / 4) * blockBytes, 0, 0, 4);
                out[size_t{y} * Side + x] = block[(y % 4) * 4 + x % 4];
            }
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}

void PlainCopy(benchmark::State& state) {
    // Both vectors are written when constructed, so their pages are already mapped when the copy
    // is timed.
    std::vector<uint32_t> from(size_t{Side} * Side, 1), to(size_t{Side} * Side);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
    SetRate(state);
}

// The second argument becomes part of the name, as in Decode/DXT1, and main looks results up by
// exactly these strings.
BENCHMARK_CAPTURE(Decode, DXT1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, DXT5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TexelByTexel, DXT1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TexelByTexel, DXT5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.Real("PlainCopy");
    for (const char* format : {"DXT1", "DXT5"}) {
        const double ours = reporter.Real(std::string("Decode/") + format);
        const double reference = reporter.Real(std::string("TexelByTexel/") + format);
        // Without a positive time for all three there is no ratio to form, so the format is
        // skipped.
        if (ours <= 0 || reference <= 0 || copy <= 0) continue;
        // A block's 16 texels decode to 64 bytes, from 8 bytes in DXT1 and 16 in DXT5, hence the
        // divisors 8 and 4.
        const double compressed = DecodedBytes / (format[3] == '1' ? 8.0 : 4.0);
        // The two ratios point opposite ways: a higher first one means a faster decoder, a higher
        // second one a slower decoder. A DXT1 decode of 10 ms would print about 1678 MB/s decoded
        // and 210 MB/s compressed.
        std::printf("%s: %.0f MB/s decoded (%.0f MB/s compressed input), %.1f x the texel-by-texel "
                    "reference, %.2f x the time of a plain copy\n",
                    format, DecodedBytes / ours / 1e6, compressed / ours / 1e6, reference / ours,
                    ours / copy);
    }
    benchmark::Shutdown();
    return 0;
}

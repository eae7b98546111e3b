// Reads every member of a 50 MB pack archive (encrypted) and of a 50 MB plain ZIP archive, and the
// same archives with Info-ZIP "unzip -p" to /dev/null; prints each throughput and the ratio to unzip.
#include "stx/pack_manager.h"
#include "stx/zip_reader.h"
#include "stx/zip_writer.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint64_t target_archive_bytes = 50u << 20;

// Members like the game's: script and XML text (compresses well) and texture-like binary data
// (a small alphabet of bytes, which compresses about 2:1).
std::string member_data(uint32_t index, uint32_t size) {
    std::string data;
    data.reserve(size);
    uint64_t state = 0x9E3779B97F4A7C15ull * (index + 1);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    if (index % 2 == 0) {
        while (data.size() < size)
            data += "entity" + std::to_string(next() % 5000) + (next() % 4 ? " " : "\n");
    } else {
        while (data.size() < size) {
            const uint64_t bits = next();
            for (int i = 0; i < 16 && data.size() < size; ++i)
                data += static_cast<char>((bits >> (i * 4)) & 0x0f);
        }
    }
    data.resize(size);
    return data;
}

struct archive_set {
    std::vector<std::string> members;
    uint64_t plainBytes = 0;
};

archive_set& archives() {
    static archive_set set;
    return set;
}

// Writes Resource.quelpak (encrypted) and Scenario.zip (plain) into the work folder with the same
// members, each about target_archive_bytes on disk.
void write_archives() {
    archive_set& set = archives();
    const std::string& password = CPackManager::DefaultPassword();
    stx::zip::archive_writer pack("Resource.quelpak", false);
    stx::zip::archive_writer plain("Scenario.zip", false);
    for (uint32_t index = 0; std::filesystem::file_size("Scenario.zip") < target_archive_bytes; ++index) {
        const uint32_t size = 64u * 1024 + (index * 7919u) % (1536u * 1024);
        const std::string data = member_data(index, size);
        const std::string name = "Art/Member" + std::to_string(index) + (index % 2 ? ".dds" : ".xml");
        pack.open_member(name, password.c_str())->write(data.data(), size);
        plain.open_member(name)->write(data.data(), size);
        set.members.push_back(name);
        set.plainBytes += size;
    }
    if (!pack.close() || !plain.close()) {
        std::fprintf(stderr, "could not write the benchmark archives\n");
        std::exit(1);
    }
}

void read_member(stx::abstract_reader& member, std::string& buffer) {
    buffer.resize(member.size());
    if (!buffer.empty()) member.read(buffer.data(), member.size());
    benchmark::DoNotOptimize(buffer.data());
}

void count_bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archives().plainBytes));
}

void BM_PackArchive(benchmark::State& state) {
    CPackManager::Initialize();
    std::string buffer;
    for (auto _ : state)
        for (const std::string& name : archives().members)
            read_member(*CPackManager::OpenFile("Resource/" + name), buffer);
    CPackManager::Clear();
    count_bytes(state);
}

void BM_PackArchiveUnzip(benchmark::State& state) {
    const std::string command =
        "unzip -qq -p -P " + CPackManager::DefaultPassword() + " Resource.quelpak > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    count_bytes(state);
}

void BM_PlainArchive(benchmark::State& state) {
    stx::zip::archive_reader reader("Scenario.zip");
    std::string buffer;
    for (auto _ : state)
        for (const std::string& name : archives().members)
            read_member(*reader.open_member(name), buffer);
    count_bytes(state);
}

void BM_PlainArchiveUnzip(benchmark::State& state) {
    for (auto _ : state)
        if (std::system("unzip -qq -p Scenario.zip > /dev/null") != 0) state.SkipWithError("unzip failed");
    count_bytes(state);
}

BENCHMARK(BM_PackArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PackArchiveUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainArchiveUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const test::ScopedTempFolder folder("qm-bench-archives-");
    write_archives();
    std::printf("archives: %zu members, %.1f MB plain; Resource.quelpak %.1f MB, Scenario.zip %.1f MB\n",
                archives().members.size(), archives().plainBytes / 1048576.0,
                std::filesystem::file_size("Resource.quelpak") / 1048576.0,
                std::filesystem::file_size("Scenario.zip") / 1048576.0);
    BenchReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto megabytesPerSecond = [&](const std::string& function) {
        const BenchRunTimes* run = reporter.FindFunction(function);
        return run ? run->Counter("bytes_per_second") / (1 << 20) : 0.0;
    };
    for (const char* kind : {"PackArchive", "PlainArchive"}) {
        const double ours = megabytesPerSecond("BM_" + std::string(kind));
        const double unzip = megabytesPerSecond("BM_" + std::string(kind) + "Unzip");
        if (ours > 0 && unzip > 0)
            std::printf("%s: %.0f MB/s, unzip -p %.0f MB/s, ratio %.2f (at least 1 wanted)\n", kind, ours,
                        unzip, ours / unzip);
    }
    benchmark::Shutdown();
    return 0;
}

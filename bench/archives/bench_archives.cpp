// Reads every member of a 50 MB pack archive (encrypted) and of a 50 MB plain ZIP archive. In this
// process (warm: the archive opened once, its members read again and again) there is no outside
// counterpart, since unzip cannot repeat in one process; the comparison with Info-ZIP "unzip -p" to
// /dev/null is whole process against whole process (start-up included): this program's
// "--read-archive" against unzip, the commands taking turns.
#include "stx/pack_manager.h"
#include "stx/zip_reader.h"
#include "stx/zip_writer.h"
#include "support/bench_process.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void BM_PlainArchive(benchmark::State& state) {
    stx::zip::archive_reader reader("Scenario.zip");
    std::string buffer;
    for (auto _ : state)
        for (const std::string& name : archives().members)
            read_member(*reader.open_member(name), buffer);
    count_bytes(state);
}

BENCHMARK(BM_PackArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The whole-process side: every member of one archive read once, as a tool would do it. A pack
// archive goes through the pack manager (it must be in the working folder); a plain one is opened
// straight.
int read_archive_once(const std::string& archive) {
    std::string buffer;
    const std::string extension = ".quelpak";
    if (archive.size() > extension.size() && archive.ends_with(extension)) {
        CPackManager::Initialize();
        const std::string folder = archive.substr(0, archive.size() - extension.size()) + "/";
        std::string rest;
        const CPackManager::carchive* pack = CPackManager::FindArchive(folder + "member", rest);
        if (!pack) return 1;
        for (const std::string& name : pack->reader.member_names())
            read_member(*CPackManager::OpenFile(folder + name), buffer);
        CPackManager::Clear();
        return 0;
    }
    stx::zip::archive_reader reader(archive);
    for (const std::string& name : reader.member_names())
        read_member(*reader.open_member(name), buffer);
    return 0;
}

void compare_whole_processes(int rounds) {
    const std::string self = BenchSelfPath();
    const std::vector<BenchCommand> pack = {
        {"unzip -qq -p -P ... Resource.quelpak",
         {"unzip", "-qq", "-p", "-P", CPackManager::DefaultPassword(), "Resource.quelpak"}},
        {"bench_archives --read-archive (pack)", {self, "--read-archive", "Resource.quelpak"}},
    };
    const std::vector<BenchCommand> plain = {
        {"unzip -qq -p Scenario.zip", {"unzip", "-qq", "-p", "Scenario.zip"}},
        {"bench_archives --read-archive (plain)", {self, "--read-archive", "Scenario.zip"}},
    };
    char heading[160];
    std::snprintf(heading, sizeof heading,
                  "Whole process against whole process (start-up included, %d rounds taking turns)", rounds);
    BenchPrintProcessTable(heading, pack, BenchTimeInTurn(pack, rounds), 0);
    BenchPrintProcessTable("", plain, BenchTimeInTurn(plain, rounds), 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read-archive") == 0) return read_archive_once(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const test::ScopedTempFolder folder("qm-bench-archives-");
    write_archives();
    std::printf("archives: %zu members, %.1f MB plain; Resource.quelpak %.1f MB, Scenario.zip %.1f MB\n",
                archives().members.size(), archives().plainBytes / 1048576.0,
                std::filesystem::file_size("Resource.quelpak") / 1048576.0,
                std::filesystem::file_size("Scenario.zip") / 1048576.0);
    BenchReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    compare_whole_processes(7);
    benchmark::Shutdown();
    return 0;
}

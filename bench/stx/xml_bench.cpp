// Reads and writes a 10 MB XML document with stx::xml, then sets the reader beside "xmllint" in the
// same run, measured both ways alike: warm against warm (many parses in one process: ours in this
// process after a first parse, xmllint's own "--timing --repeat" less its first parse) and whole process
// against whole process (start-up included: this program's "--read-once" against "xmllint --noout"), the
// commands taking turns.
#include "stx/file.h"
#include "stx/xml.h"
#include "support/bench_process.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <time.h>

namespace {

// In the work folder, which main makes and removes.
const std::filesystem::path& document_path() {
    static const std::filesystem::path path = "document.xml";
    return path;
}

// About 10 MB of saved-data-like XML: nested groups of entries with attributes, entities and text.
std::string make_document() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<local_saved_data>\n";
    uint32_t state = 1;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int group = 0; text.size() < 10u * 1024 * 1024; ++group) {
        text += "\t<group id=\"" + std::to_string(group) + "\">\n";
        for (int entry = 0; entry < 20; ++entry) {
            text += "\t\t<entry key=\"setting_" + std::to_string(next() % 100000) + "\" value=\"" +
                    std::to_string(next() % 1000) + ".5\" note=\"a &amp; b\">text of entry " +
                    std::to_string(entry) + " with &lt;markup&gt; and more words</entry>\n";
        }
        text += "\t\t<!-- group " + std::to_string(group) + " ends -->\n\t</group>\n";
    }
    return text + "</local_saved_data>\n";
}

uint64_t document_size() {
    return std::filesystem::file_size(document_path());
}

// What one parse does on both sides: read the file, build the tree, free it.
void read_file(const std::string& path) {
    std::string text;
    stx::file::read_all(path, text);
    stx::xml::document doc;
    stx::xml::read_document(doc, path, text);
    benchmark::DoNotOptimize(doc.root);
}

void BM_StxReadDocument(benchmark::State& state) {
    for (auto _ : state)
        read_file(document_path().string());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_size()));
}

void BM_StxWriteDocument(benchmark::State& state) {
    std::string text;
    stx::file::read_all(document_path().string(), text);
    stx::xml::document doc;
    stx::xml::read_document(doc, "bench.xml", text);
    const std::string written = "written.xml";
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::string out = stx::xml::write_document(doc);
        stx::file::write_all(written, out);
        bytes += out.size();
    }
    std::filesystem::remove(written);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_StxReadDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StxWriteDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

double process_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct parse_time {
    double wall = 0, cpu = 0; // seconds per parse
};

// Parses per round on our side; xmllint's "--repeat" parses 100 times.
constexpr int OurParsesPerRound = 20;
constexpr int XmllintRepeat = 100;

parse_time time_our_parses() {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = process_seconds();
    for (int i = 0; i < OurParsesPerRound; ++i)
        read_file(document_path().string());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall / OurParsesPerRound, (process_seconds() - cpuStart) / OurParsesPerRound};
}

// The milliseconds xmllint reports after the label ("100 iterations took N ms"); -1 when missing.
double reported_ms(const std::string& errors, const char* label) {
    const char* at = std::strstr(errors.c_str(), label);
    return at ? std::atof(at + std::strlen(label)) : -1.0;
}

// xmllint's warm parse: its own figure for a hundred parses ("100 iterations took N ms", wall clock,
// the file read, parse and free of each) less its figure for the first, cold parse of a process
// ("Parsing took" and "Freeing took" of a single run), over the 99 warm parses left; the processor
// time likewise from the two processes. Our side is timed warm too (a parse before the rounds), so
// neither side's figure holds a cold first parse. Zero when it failed.
parse_time time_xmllint_parses() {
    std::string repeatErrors, onceErrors;
    const std::string path = document_path().string();
    const BenchProcessTime repeat =
        BenchTimeProcess({"xmllint", "--noout", "--timing", "--repeat", path}, &repeatErrors);
    const BenchProcessTime once = BenchTimeProcess({"xmllint", "--noout", "--timing", path}, &onceErrors);
    const double hundred = reported_ms(repeatErrors, "iterations took ");
    const double parse = reported_ms(onceErrors, "Parsing took ");
    const double release = reported_ms(onceErrors, "Freeing took ");
    if (repeat.status != 0 || once.status != 0 || hundred < 0 || parse < 0 || release < 0) return {};
    const double warm = XmllintRepeat - 1;
    return {std::max(hundred - parse - release, 0.0) / 1000 / warm,
            std::max(repeat.cpu - once.cpu, 0.0) / warm};
}

void compare_warm(int rounds) {
    std::vector<double> ourWall, ourCpu, lintWall, lintCpu;
    read_file(document_path().string());
    for (int round = 0; round < rounds; ++round) {
        const parse_time ours = time_our_parses();
        const parse_time lint = time_xmllint_parses();
        if (lint.wall <= 0) {
            std::printf("\nxmllint --timing --repeat could not be run or timed\n");
            return;
        }
        ourWall.push_back(ours.wall);
        ourCpu.push_back(ours.cpu);
        lintWall.push_back(lint.wall);
        lintCpu.push_back(lint.cpu);
    }
    const double megabytes = static_cast<double>(document_size()) / (1024.0 * 1024.0);
    const double ow = BenchMedian(ourWall), oc = BenchMedian(ourCpu);
    const double lw = BenchMedian(lintWall), lc = BenchMedian(lintCpu);
    std::printf("\nWarm against warm (%d rounds taking turns; median time per parse of the file)\n", rounds);
    std::printf("%-40s %10s %10s %10s\n", "", "wall", "CPU", "MB/s wall");
    std::printf("%-40s %10s %10s %10.1f\n", "stx::xml, 20 parses in this process",
                BenchDurationText(ow).c_str(), BenchDurationText(oc).c_str(), megabytes / ow);
    std::printf("%-40s %10s %10s %10.1f\n", "xmllint --noout --timing --repeat",
                BenchDurationText(lw).c_str(), BenchDurationText(lc).c_str(), megabytes / lw);
    std::printf("stx::xml throughput / xmllint's: %.2f wall, %.2f CPU (target: at least 1.5)\n", lw / ow,
                lc / oc);
}

void compare_whole_processes(int rounds) {
    const std::string file = document_path().string();
    const std::vector<BenchCommand> commands = {
        {"xmllint --noout", {"xmllint", "--noout", file}},
        {"bench_xml --read-once (stx::xml)", {BenchSelfPath(), "--read-once", file}},
    };
    char heading[128];
    std::snprintf(heading, sizeof heading,
                  "Whole process against whole process (start-up included, %d rounds taking turns)", rounds);
    BenchPrintProcessTable(heading, commands, BenchTimeInTurn(commands, rounds), 0);
}

// Takes "--rounds=N" out of the arguments; 3 when absent.
int take_rounds(int& argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) != 0) continue;
        rounds = std::max(1, std::atoi(argv[i] + 9));
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    return rounds;
}

} // namespace

int main(int argc, char** argv) {
    // The whole-process side: one parse of the file named, as a tool would do it.
    if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) {
        try {
            read_file(argv[2]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        return 0;
    }
    const int rounds = take_rounds(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const test::ScopedTempFolder folder("qm-bench-xml-");
    stx::file::write_all(document_path().string(), make_document());
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    compare_warm(rounds);
    compare_whole_processes(3 * rounds + 1);
    benchmark::Shutdown();
    return 0;
}

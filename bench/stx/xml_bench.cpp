// Reads and writes a 10 MB XML document with stx::xml and checks the same file with
// "xmllint --noout", then prints the throughputs and their ratios.
#include "stx/file.h"
#include "stx/xml.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

const std::filesystem::path& document_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "qm-bench-document.xml";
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

void BM_StxReadDocument(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        stx::file::read_all(document_path().string(), text);
        stx::xml::document doc;
        stx::xml::read_document(doc, "bench.xml", text);
        benchmark::DoNotOptimize(doc.root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_size()));
}

void BM_StxWriteDocument(benchmark::State& state) {
    std::string text;
    stx::file::read_all(document_path().string(), text);
    stx::xml::document doc;
    stx::xml::read_document(doc, "bench.xml", text);
    const std::string written = (std::filesystem::temp_directory_path() / "qm-bench-written.xml").string();
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::string out = stx::xml::write_document(doc);
        stx::file::write_all(written, out);
        bytes += out.size();
    }
    std::filesystem::remove(written);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_XmllintNoout(benchmark::State& state) {
    const std::string file = document_path().string();
    char* argv[] = {const_cast<char*>("xmllint"), const_cast<char*>("--noout"),
                    const_cast<char*>(file.c_str()), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawnp(&child, "xmllint", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("xmllint could not be started");
            return;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint rejected the document");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_size()));
}

BENCHMARK(BM_StxReadDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StxWriteDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's throughput so the ratios can be printed after the table.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end() && !run.error_occurred)
                megabytesPerSecond[run.benchmark_name()] = found->second.value / (1024.0 * 1024.0);
        }
    }
    std::map<std::string, double> megabytesPerSecond;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    stx::file::write_all(document_path().string(), make_document());
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove(document_path());

    const auto& rates = reporter.megabytesPerSecond;
    const auto reference = rates.find("BM_XmllintNoout/real_time");
    for (const char* name : {"BM_StxReadDocument/real_time", "BM_StxWriteDocument/real_time"}) {
        const auto found = rates.find(name);
        if (found == rates.end()) continue;
        std::printf("%-30s %8.1f MB/s", name, found->second);
        if (reference != rates.end() && reference->second > 0)
            std::printf("   ratio to xmllint --noout (%.1f MB/s): %.2f", reference->second,
                        found->second / reference->second);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}

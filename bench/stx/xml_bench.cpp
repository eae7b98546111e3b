// Reads and writes a 10 MB XML document with stx::xml and checks the same file with
// "xmllint --noout", then prints the throughputs and their ratios.
#include "stx/file.h"
#include "stx/xml.h"
#include "support/bench_program.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

void BM_XmllintNoout(benchmark::State& state) {
    const std::string file = document_path().string();
    for (auto _ : state) {
        const int status = BenchRunProgram({"xmllint", "--noout", file});
        if (status != 0) {
            state.SkipWithError(status < 0 ? "xmllint could not be run" : "xmllint rejected the document");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_size()));
}

BENCHMARK(BM_StxReadDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StxWriteDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const test::ScopedTempFolder folder("qm-bench-xml-");
    stx::file::write_all(document_path().string(), make_document());
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto megabytesPerSecond = [&](const char* name) {
        const BenchRunTimes* run = reporter.Find(name);
        return run ? run->Counter("bytes_per_second") / (1024.0 * 1024.0) : 0.0;
    };
    const double reference = megabytesPerSecond("BM_XmllintNoout/real_time");
    for (const char* name : {"BM_StxReadDocument/real_time", "BM_StxWriteDocument/real_time"}) {
        const double rate = megabytesPerSecond(name);
        if (rate <= 0) continue;
        std::printf("%-30s %8.1f MB/s", name, rate);
        if (reference > 0)
            std::printf("   ratio to xmllint --noout (%.1f MB/s): %.2f", reference, rate / reference);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}

// Fuzzes the archive reader as the pack file system and the scenario loader use it: the index, the
// implied folders, member opens with and without the pack password, whole reads and seeks.
#include "stx/exceptions.h"
#include "stx/pack_manager.h"
#include "stx/pack_pattern.h"
#include "stx/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Archives live on disk, so each input is written to one file in a private temporary folder.
const std::string& archive_path() {
    static const std::string path = [] {
        char pattern[] = "/tmp/qm-fuzz-archive-XXXXXX";
        const char* folder = mkdtemp(pattern);
        return std::string(folder ? folder : "/tmp") + "/input.quelpak";
    }();
    return path;
}

void read_through(stx::abstract_reader& member) {
    char buffer[4096];
    uint32_t left = member.size();
    while (left > 0) {
        const uint32_t step = left < sizeof buffer ? left : sizeof buffer;
        member.read(buffer, step);
        left -= step;
    }
    member.seek_to(1);
    member.seek_by(-1);
    member.seek_by(7);
}

void exercise(stx::zip::archive_reader& reader, const char* password) {
    int opened = 0;
    for (const std::string& name : reader.member_names()) {
        if (++opened > 32) break;
        try {
            if (const auto member = reader.open_member(name, password)) read_through(*member);
        } catch (const stx::critical_exception&) {
        } catch (const stx::abstract_reader::past_end_exception&) {
        }
        stx::pack_pattern_match(name, name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(archive_path().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CPackManager::carchive pack(archive_path());
    exercise(pack.reader, CPackManager::DefaultPassword().c_str());
    stx::zip::archive_reader scenario(archive_path());
    exercise(scenario, nullptr);
    return 0;
}

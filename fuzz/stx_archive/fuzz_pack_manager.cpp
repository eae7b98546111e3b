// Fuzzes the pack-archive file system as a whole: a pack archive and a folder tree of the same name
// on disk (disk files come first), mounted by Initialize and asked for files, folders, searches and
// whole reads. Input: a 16-bit little-endian length, that many bytes of archive ("Pack.quelpak"),
// then NUL-separated pairs of a name and its contents written under "Pack/" (see fuzz_file_tree.h).
#include "stx/exceptions.h"
#include "stx/find_files.h"
#include "stx/pack_manager.h"
#include "support/fuzz_file_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

size_t refusals = 0;

void CountRefusal(const std::string&, const std::string& reason) {
    refusals += reason.size() != 0;
}

// Every question the engine asks of one path; refusals of damaged members are exceptions.
void Ask(const std::string& path) {
    CPackManager::FileExists(path);
    CPackManager::FolderExists(path);
    CPackManager::FileExtExists("fus", path);
    try {
        std::string text;
        CPackManager::ReadFileString(path, text);
        std::vector<uint8_t> bytes;
        CPackManager::ReadFileBytes(path, bytes);
        if (const auto file = CPackManager::OpenFile(path)) {
            char buffer[64];
            file->read_some(buffer, sizeof buffer);
            file->seek_to(0);
        }
    } catch (const stx::critical_exception&) {
    } catch (const stx::abstract_reader::past_end_exception&) {
    }
    stx::directory_entries found;
    CPackManager::FindFiles(found, path + "/*");
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) CPackManager::FindFiles(found, path.substr(0, slash) + "/*.*");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qm-fuzz-pack-manager-XXXXXX";
    if (const char* folder = mkdtemp(pattern); !folder || chdir(folder) != 0) std::abort();
    CPackManager::SetRefusalSink(&CountRefusal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t archiveSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    if (archiveSize > 0) {
        if (FILE* file = std::fopen("Pack.quelpak", "wb")) {
            std::fwrite(data + 2, 1, archiveSize, file);
            std::fclose(file);
        }
    }
    const std::vector<std::string> segments =
        fuzz::SplitAtNul(data + 2 + archiveSize, size - 2 - archiveSize);
    std::vector<std::string> names = fuzz::WriteTree(segments, 0, "Pack/");

    CPackManager::Initialize();
    std::string rest;
    if (CPackManager::carchive* pack = CPackManager::FindArchive("Pack/x", rest)) {
        const std::vector<std::string> members = pack->reader.member_names();
        for (size_t i = 0; i < members.size() && i < 32; ++i)
            names.push_back(members[i]);
    }
    Ask("Pack");
    for (const std::string& name : names)
        Ask("Pack/" + name);
    stx::directory_entries found;
    CPackManager::FindFiles(found, "*.quelpak");
    CPackManager::Clear();
    fuzz::ClearWorkingFolder({});
    return 0;
}

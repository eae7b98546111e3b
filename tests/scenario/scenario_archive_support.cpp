// A stand-in for the Player script class, and a reader of ZIP archives in stored order.
#include "scenario_archive_support.h"

#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "script/global_state.h"
#include "script/table.h"
#include "stx/host_path.h"
#include "stx/zip_writer.h"

#include <gtest/gtest.h>

#include <minizip/unzip.h>

#include <array>

namespace scenario_test {

// Builds and reads the archives of the scenario tests: templates findable by name, MapBin bytes
// put together by hand, and ZIP files written with stx and read back with minizip. Member lists
// keep the stored order, so tests can compare order as well as bytes. The created list is shared
// by all FiledObject instances and has to be cleared before a test counts on it.
std::vector<std::pair<uint32_t, bool>> FiledObject::created;

// The deleter does nothing, so the registry can go away without deleting a template that is a
// fixture's field.
void ArchiveTemplates::AddTemplate(GMapObjectBaseTemplate& objectTemplate) {
    // The caller owns the template; the registry only names it.
    registry_.AddTemplate(
        std::shared_ptr<GMapObjectBaseTemplate>(&objectTemplate, [](GMapObjectBaseTemplate*) {}));
}

// An archive that does not open gives an empty list, the same as one without members.
Members ArchiveMembers(const std::string& path) {
    Members members;
    unzFile archive = unzOpen64(stx::host_path(path).c_str());
    if (!archive) return members;
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        unz_file_info64 info{};
        std::array<char, 512> name{};
        unzGetCurrentFileInfo64(archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
        std::string bytes(info.uncompressed_size, '\0');
        if (unzOpenCurrentFile(archive) == UNZ_OK) {
            if (!bytes.empty())
                unzReadCurrentFile(archive, bytes.data(), static_cast<unsigned>(bytes.size()));
            unzCloseCurrentFile(archive);
        }
        members.emplace_back(name.data(), std::move(bytes));
    }
    unzClose(archive);
    return members;
}

std::vector<std::string> MemberNames(const Members& members) {
    std::vector<std::string> names;
    for (const auto& member : members)
        names.push_back(member.first);
    return names;
}

// Writes the name's length and text, width and height, then two bytes of elevation and 28 zero
// bytes for each vertex. A 16 x 16 map named "A" has 17 * 17 = 289 vertices and takes 13 + 578 +
// 8092 = 8683 bytes.
std::string MapBinMember(const std::string& name, uint32_t width, uint32_t height) {
    std::string out;
    auto u32 = [&](uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); };
    u32(static_cast<uint32_t>(name.size()));
    out += name;
    u32(width);
    u32(height);
    const uint32_t vertices = (width + 1) * (height + 1);
    for (uint32_t k = 0; k < vertices; ++k) {
        const auto elevation = static_cast<int16_t>(k);
        out.append(reinterpret_cast<const char*>(&elevation), 2);
    }
    out.append(size_t{vertices} * (16 + 12), '\0');
    return out;
}

void WriteZip(const std::string& path, const Members& members) {
    stx::zip::archive_writer archive(path, false);
    for (const auto& [name, bytes] : members)
        archive.add_member(name, bytes);
    // ASSERT_TRUE returns from this function only; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(archive.close());
}

} // namespace scenario_test

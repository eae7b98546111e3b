// Reading and checking a map copy's source scenario before anything of the target changes.
#include "map/map_copy_source.h"

#include "base/contained_names.h"
#include "base/engine_log.h"
#include "map/map_bin.h"
#include "map/map_units.h"
#include "stx/exceptions.h"
#include "stx/memfile.h"
#include "stx/pack_manager.h"
#include "stx/zip_reader.h"

#include <memory>

namespace {

// The members of the source, from its folder or its archive.
class SourceMembers {
public:
    // The presence of MapBin0.map under the path decides for the folder; anything else, also a
    // folder without that member, is handed to the archive reader. The choice holds for every
    // later Has and Read.
    explicit SourceMembers(const std::string& path) : path_(path) {
        folder_ = CPackManager::FileExists(path + "/" + MapBinMemberName(0));
        if (!folder_) zip_ = std::make_unique<stx::zip::archive_reader>(path);
    }
    bool Has(const std::string& member) const {
        if (folder_) return CPackManager::FileExists(path_ + "/" + member);
        return zip_->is_archive() && zip_->has_member(member);
    }
    // False for a member that cannot be read whole.
    bool Read(const std::string& member, std::string& text) {
        // Exceptions from either kind of source become false here, so the caller has one failure
        // path and can log the member's name.
        try {
            if (folder_) return CPackManager::ReadFileString(path_ + "/" + member, text);
            return zip_->read_member(member, text);
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    std::string path_;
    bool folder_ = false;
    std::unique_ptr<stx::zip::archive_reader> zip_;
};

void Log(const std::string& line) {
    engine_log << "MapCopy: " << line << std::endl;
}

} // namespace

// The output is cleared first and filled as the checks pass, so after a false result it may hold
// part of the source and must not be used.
bool ReadMapCopySource(const std::string& name, GMapCopySource& out) {
    out = {};
    if (!IsContainedName(name)) {
        Log("\"" + name + "\" is not a relative name");
        return false;
    }
    const std::string path = name + ".twkscn";
    SourceMembers members(path);
    const std::string binName = MapBinMemberName(0);
    if (!members.Has(binName) || !members.Read(binName, out.mapBin)) {
        Log("\"" + path + "\" has no readable " + binName);
        return false;
    }
    try {
        stx::memfile::reader reader(out.mapBin.data(), static_cast<uint32_t>(out.mapBin.size()));
        // Only the size is kept from the header; the reader throws on any fault, and its message
        // is logged as the reason.
        const MapBinHeader header = ReadMapBinHeader(reader, binName);
        out.width = header.width;
        out.height = header.height;
    } catch (const std::exception& fault) {
        Log(fault.what());
        return false;
    }
    // Object cells are 16 grid cells wide: a 32 x 16 map asks for MapObject0_0_0.txt and then
    // MapObject0_1_0.txt.
    for (uint32_t y = 0; y < out.height / BlockCells; ++y)
        for (uint32_t x = 0; x < out.width / BlockCells; ++x) {
            GMapCopySource::ObjectMember member;
            member.name = "MapObject0_" + std::to_string(x) + "_" + std::to_string(y) + ".txt";
            member.present = members.Has(member.name);
            // A missing member is still appended, with empty text and present false, so the entry
            // for cell (x, y) stays at index y x (width / 16) + x.
            if (!member.present)
                Log("\"" + path + "\" has no " + member.name);
            else if (!members.Read(member.name, member.text)) {
                Log("\"" + path + "\" has a damaged " + member.name);
                return false;
            }
            out.objectMembers.push_back(std::move(member));
        }
    return true;
}

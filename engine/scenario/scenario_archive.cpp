// Reading a stored scenario's members from its folder or its ZIP archive.
#include "scenario/scenario_archive.h"

#include "map/map_bin.h"
#include "stx/exceptions.h"
#include "stx/pack_manager.h"
#include "stx/zip_reader.h"

GScenarioArchive::GScenarioArchive(const std::string& path) : path_(path) {
    folder_ = CPackManager::FileExists(path + "/" + MapBinMemberName(0));
    if (folder_) return;
    zip_ = std::make_unique<stx::zip::archive_reader>(path);
    zipOpen_ = !zip_->member_names().empty();
}

GScenarioArchive::~GScenarioArchive() = default;

bool GScenarioArchive::HasMember(const std::string& name) const {
    if (folder_) return CPackManager::FileExists(path_ + "/" + name);
    return zipOpen_ && zip_->has_member(name);
}

std::shared_ptr<stx::abstract_reader> GScenarioArchive::OpenMember(const std::string& name) {
    if (folder_) return CPackManager::OpenFile(path_ + "/" + name);
    if (!zipOpen_) return nullptr;
    try {
        return zip_->open_member(name);
    } catch (const stx::critical_exception&) {
        // An entry stating sizes it cannot hold reads as missing.
        return nullptr;
    }
}

bool GScenarioArchive::ReadMember(const std::string& name, std::string& text) {
    text.clear();
    if (!folder_ && !zipOpen_) return false;
    try {
        if (folder_) return CPackManager::ReadFileString(path_ + "/" + name, text);
        return zip_->read_member(name, text);
    } catch (const stx::critical_exception&) {
    } catch (const stx::abstract_reader::past_end_exception&) {
    }
    // A damaged entry, or a disk member that fails part way, reads as missing.
    text.clear();
    return false;
}

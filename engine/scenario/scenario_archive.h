// GScenarioArchive: the members of a stored scenario or saved game, read from a folder (on disk or in
// a pack) that holds "MapBin0.map", or else from a ZIP archive file.
#pragma once

#include <memory>
#include <string>

namespace stx {
class abstract_reader;
namespace zip {
class archive_reader;
}
} // namespace stx

class GScenarioArchive {
public:
    explicit GScenarioArchive(const std::string& path);
    ~GScenarioArchive();
    GScenarioArchive(const GScenarioArchive&) = delete;
    GScenarioArchive& operator=(const GScenarioArchive&) = delete;

    // False for an archive file that could not be opened or holds no member at all.
    bool IsOpen() const { return folder_ || zipOpen_; }
    bool IsFolder() const { return folder_; }

    bool HasMember(const std::string& name) const;
    // Null when the member is missing or cannot be opened. One member at a time: the previous stream
    // must be released first.
    std::shared_ptr<stx::abstract_reader> OpenMember(const std::string& name);
    // False (text emptied) when the member is missing or cannot be read.
    bool ReadMember(const std::string& name, std::string& text);

private:
    std::string path_;
    bool folder_ = false;
    bool zipOpen_ = false;
    std::unique_ptr<stx::zip::archive_reader> zip_;
};

// A resource file system in which exactly the listed names exist; nothing is ever opened, so the
// managers that use it must keep their loading deferred.
#pragma once

#include "raster/resource_file_system.h"

#include <memory>
#include <set>
#include <string>

namespace test {

class NamedResourceFiles : public ResourceFileSystem {
public:
    std::set<std::string> names;
    bool FileExtExists(const std::string&, const std::string& name) override {
        return names.count(name) != 0;
    }
    std::shared_ptr<stx::abstract_reader> OpenFileExt(const std::string&, const std::string&) override {
        return nullptr;
    }
};

} // namespace test

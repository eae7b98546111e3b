// A resource file system in memory for tests: files by "<name>.<extension>", and the names opened.
#pragma once

#include "raster/resource_file_system.h"
#include "support/memory_reader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

class MemoryFiles : public ResourceFileSystem {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    // The time stamp every opened file reports.
    uint64_t timeStamp = 1234;

    bool FileExtExists(const std::string& extension, const std::string& name) override {
        return files.count(name + "." + extension) != 0;
    }
    std::shared_ptr<stx::abstract_reader> OpenFileExt(const std::string& extension,
                                                      const std::string& name) override {
        auto found = files.find(name + "." + extension);
        if (found == files.end()) return nullptr;
        opened.push_back(name);
        return std::make_shared<MemoryReader>(found->second, timeStamp);
    }
};

} // namespace test

// The one seam through which the resource managers reach resource files (the pack file system).
#pragma once

#include "base/engine_service.h"

#include <memory>
#include <string>

namespace stx {
class abstract_reader;
}

// The pack file system answers these for a resource name and an extension: a disk file first, else a
// member of the pack archive named by the path's first component.
class ResourceFileSystem {
public:
    virtual ~ResourceFileSystem() = default;
    virtual bool FileExtExists(const std::string& extension, const std::string& name) = 0;
    // A reader positioned at the file's start, or null when it cannot be opened.
    virtual std::shared_ptr<stx::abstract_reader> OpenFileExt(const std::string& extension,
                                                              const std::string& name) = 0;
};

// The pack file system, created with the engine globals (tests put files in memory in its place).
extern EngineService<ResourceFileSystem> resource_file_system;
std::shared_ptr<ResourceFileSystem> MakePackFileSystem();

// The file system in place (borrowed); without engine globals the pack file system.
ResourceFileSystem* GetResourceFileSystem();

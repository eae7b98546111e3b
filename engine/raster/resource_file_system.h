// The one seam through which the resource managers reach resource files (the pack file system).
#pragma once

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

// The file system in use (borrowed): the pack file system unless another is installed.
ResourceFileSystem* GetResourceFileSystem();
// Installs one (null restores the pack file system); returns the previous one.
ResourceFileSystem* SetResourceFileSystem(ResourceFileSystem* fileSystem);

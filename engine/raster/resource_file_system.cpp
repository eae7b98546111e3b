// The installed resource file system; the pack file system unless another is installed.
#include "raster/resource_file_system.h"

#include "stx/pack_manager.h"

#include <atomic>

namespace {

class PackFileSystem : public ResourceFileSystem {
public:
    bool FileExtExists(const std::string& extension, const std::string& name) override {
        return CPackManager::FileExtExists(extension, name);
    }
    std::shared_ptr<stx::abstract_reader> OpenFileExt(const std::string& extension,
                                                      const std::string& name) override {
        return CPackManager::OpenFileExt(extension, name);
    }
};

PackFileSystem packFileSystem;
std::atomic<ResourceFileSystem*> installed{nullptr};

} // namespace

ResourceFileSystem* GetResourceFileSystem() {
    ResourceFileSystem* fileSystem = installed.load(std::memory_order_acquire);
    return fileSystem ? fileSystem : &packFileSystem;
}

ResourceFileSystem* SetResourceFileSystem(ResourceFileSystem* fileSystem) {
    return installed.exchange(fileSystem, std::memory_order_acq_rel);
}

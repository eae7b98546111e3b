// The resource file system in place: the pack file system unless a test put another in its place.
#include "raster/resource_file_system.h"

#include "stx/pack_manager.h"

constinit EngineService<ResourceFileSystem> resource_file_system;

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

} // namespace

std::shared_ptr<ResourceFileSystem> MakePackFileSystem() {
    return std::make_shared<PackFileSystem>();
}

ResourceFileSystem* GetResourceFileSystem() {
    // Stateless: tools and tests without engine globals read the pack archives directly.
    static PackFileSystem withoutGlobals;
    ResourceFileSystem* fileSystem = resource_file_system.get();
    return fileSystem ? fileSystem : &withoutGlobals;
}

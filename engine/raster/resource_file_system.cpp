// The installed resource file system.
#include "raster/resource_file_system.h"

#include <atomic>

namespace {
std::atomic<ResourceFileSystem*> installed{nullptr};
}

ResourceFileSystem* GetResourceFileSystem() {
    return installed.load(std::memory_order_acquire);
}

ResourceFileSystem* SetResourceFileSystem(ResourceFileSystem* fileSystem) {
    return installed.exchange(fileSystem, std::memory_order_acq_rel);
}

// The lookups a resource manager offers for its own resource class.
#pragma once

#include "raster/resource_manager.h"

#include <mutex>
#include <string>

template <class Resource> class CResourceKindManager : public CResourceManager {
public:
    using CResourceManager::CResourceManager;

    // The resource of that name, created unloaded when its file exists; null when it does not.
    Resource* FindOrCreate(const std::string& name) {
        return static_cast<Resource*>(FindOrCreateResource(name, true, &Create));
    }
    // The same without asking whether the file exists: a missing name is always created.
    Resource* FindOrAdd(const std::string& name) {
        return static_cast<Resource*>(FindOrCreateResource(name, false, &Create));
    }
    // FindOrCreate and one user counted on a found resource.
    Resource* Get(const std::string& name) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Resource* resource = FindOrCreate(name);
        if (resource) AddRef(resource);
        return resource;
    }

private:
    static CResourceManaged* Create(uint32_t id, const std::string& name) { return new Resource(id, name); }
};

// One object's use of a template's graphics resource: taken when the object is made, given back when
// it goes, so the resource stays loaded while an object of the template shows it.
#pragma once

#include "raster/resource_managed.h"
#include "raster/resource_manager.h"

#include <map>
#include <mutex>

// Counts one use. A resource whose load fails gives the use back and is dropped (set to null), so
// later objects go without it and no flush retries it; one still loaded from an earlier use (released,
// not yet flushed) is kept although the manager answers false for it.
template <class Resource> void TakeResourceUse(CResourceManager& manager, Resource*& resource) {
    if (!resource) return;
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    if (manager.AddRef(resource) || resource->IsLoaded()) return;
    manager.Release(resource);
    resource = nullptr;
}

// Gives one use back (never below 0) under the manager's lock.
template <class Resource> void GiveResourceUse(CResourceManager& manager, Resource* resource) {
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    if (resource) manager.Release(resource);
}

// TakeResourceUse on every entry of an indexed list; a negative default index becomes the first index
// (in index order) that still holds a resource.
template <class Resource>
void TakeResourceUses(CResourceManager& manager, std::map<int32_t, Resource*>& list, int32_t& defaultIndex) {
    for (auto& [index, resource] : list) {
        TakeResourceUse(manager, resource);
        if (defaultIndex < 0 && resource) defaultIndex = index;
    }
}

template <class Resource>
void GiveResourceUses(CResourceManager& manager, const std::map<int32_t, Resource*>& list) {
    for (const auto& [index, resource] : list)
        GiveResourceUse(manager, resource);
}

// One object's use of a template's graphics resource: taken when the object is made, given back when
// it goes, so the resource stays loaded while an object of the template shows it.
#pragma once

#include "objects/taken_resource_uses.h"
#include "raster/resource_managed.h"
#include "raster/resource_manager.h"

#include <map>
#include <mutex>
#include <vector>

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

// TakeResourceUse on every entry of an indexed list, each use taken added to taken; a negative default
// index becomes the first index (in index order) that still holds a resource.
template <class Resource>
void TakeResourceUses(CResourceManager& manager, std::map<int32_t, Resource*>& list, int32_t& defaultIndex,
                      std::vector<Resource*>& taken) {
    for (auto& [index, resource] : list) {
        TakeResourceUse(manager, resource);
        if (!resource) continue;
        taken.push_back(resource);
        if (defaultIndex < 0) defaultIndex = index;
    }
}

// Gives back exactly the uses taken, whatever the list holds by now (scripts may have replaced its
// entries while the object lived), and forgets them.
template <class Resource> void GiveResourceUses(CResourceManager& manager, std::vector<Resource*>& taken) {
    for (Resource* resource : taken)
        GiveResourceUse(manager, resource);
    taken.clear();
}

// What corpses and child meshes share: the texture uses their twins hold and the save lines that
// name a current resource by its list index.
#pragma once

#include "objects/g_twin_records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>

// "O.cmsh=" and the like: written only when the list has a choice and the current resource is an
// entry other than the default one.
template <class Resource>
void WriteCurrentResourceLine(std::ostream& out, const char* key, const std::map<int32_t, Resource*>& list,
                              const Resource* current, int32_t defaultIndex) {
    if (list.size() < 2 || !current) return;
    for (const auto& [index, resource] : list) {
        if (resource != current) continue;
        if (index != defaultIndex) out << key << static_cast<uint32_t>(index) << "\n";
        return;
    }
}

// Points a twin's texture slot at another texture: the twin holds one use of each texture it shows.
void SetTwinTexture(GTexture*& slot, GTexture* texture);
// Gives back the texture uses of a twin that leaves, and drops it.
void RetireTwin(std::unique_ptr<GModeledTwinRecord>& twin);

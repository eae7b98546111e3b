// Selection entries and lists: identity, removal and the selection order.
#include "scenario/g_selection_list.h"

#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"

#include <algorithm>

uint32_t GSelectionEntry::GetID() const {
    GUnitServices* services = UnitServices();
    if (!services) return 0;
    if (unit) return services->UnitObject(*unit).ID;
    if (battalion) return services->BattalionID(*battalion);
    return 0;
}

GMapObjectBaseTemplate* GSelectionEntry::Template() const {
    GUnitServices* services = UnitServices();
    if (!services) return nullptr;
    if (unit) return services->UnitObject(*unit).Template;
    if (battalion) return services->BattalionTemplate(*battalion);
    return nullptr;
}

int32_t GSelectionEntry::Owner() const {
    GUnitServices* services = UnitServices();
    if (!services) return 0;
    if (unit) return services->UnitObject(*unit).GetPlayer();
    if (battalion) return services->BattalionOwner(*battalion);
    return 0;
}

bool GSelectionList::Remove(const GSelectionEntry& entry) {
    const auto found = std::find(entries.begin(), entries.end(), entry);
    if (found == entries.end()) return false;
    entries.erase(found);
    return true;
}

bool GSelectionList::Contains(const GSelectionEntry& entry) const {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

void GSelectionList::Clear() {
    if (entries.empty()) return;
    entries.clear();
    primaryID = 0;
}

uint32_t GSelectionList::CountByTemplate(const GMapObjectBaseTemplate* objectTemplate) const {
    return static_cast<uint32_t>(std::count_if(entries.begin(), entries.end(), [&](const GSelectionEntry& e) {
        return e.Template() == objectTemplate;
    }));
}

namespace {

// What the order compares, taken once per entry.
struct SortKey {
    bool primary;
    uint32_t count;
    const std::string* name;
    uint32_t id;
};

bool KeyPrecedes(const SortKey& a, const SortKey& b) {
    if (a.primary != b.primary) return a.primary;
    if (a.count != b.count) return a.count > b.count;
    const int names = a.name->compare(*b.name);
    if (names != 0) return names < 0;
    return a.id < b.id;
}

SortKey KeyOf(const GSelectionList& list, const GSelectionEntry& entry) {
    static const std::string none;
    const GMapObjectBaseTemplate* t = entry.Template();
    const uint32_t id = entry.GetID();
    return {id == list.primaryID, list.CountByTemplate(t), t ? &t->Name : &none, id};
}

} // namespace

bool GSelectionList::Precedes(const GSelectionEntry& a, const GSelectionEntry& b) const {
    return KeyPrecedes(KeyOf(*this, a), KeyOf(*this, b));
}

void GSelectionList::Sort() {
    std::vector<std::pair<SortKey, GSelectionEntry>> keyed;
    keyed.reserve(entries.size());
    // Every key is taken before any entry moves: the counts look at the whole list.
    for (const GSelectionEntry& entry : entries)
        keyed.push_back({KeyOf(*this, entry), entry});
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return KeyPrecedes(a.first, b.first); });
    entries.clear();
    for (auto& [key, entry] : keyed)
        entries.push_back(std::move(entry));
}

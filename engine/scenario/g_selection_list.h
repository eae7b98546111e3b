// GSelectionEntry and GSelectionList: a selected unit or battalion, and a player's selection or
// numbered group, kept in an order every peer computes the same way.
#pragma once

#include "script/collector.h"

#include <cstdint>
#include <vector>

class GUnitBI;
class GBattalion;
class GMapObjectBaseTemplate;

constexpr uint32_t SelectionCapacity = 60;
constexpr uint32_t NumberedGroupCount = 30;

// Exactly one of unit and battalion is set in a used entry. Copies share the stat table.
struct GSelectionEntry {
    GSelectionEntry() = default;
    GSelectionEntry(GUnitBI* selectedUnit, GBattalion* selectedBattalion)
        : unit(selectedUnit), battalion(selectedBattalion) {}

    bool IsEmpty() const { return !unit && !battalion; }
    // The unit's object ID, else the battalion's ID, else 0.
    uint32_t GetID() const;
    // The unit's template, else the battalion's; null for an empty entry.
    GMapObjectBaseTemplate* Template() const;
    // The unit's owning player, for a battalion the owner of its first member; 0 when empty.
    int32_t Owner() const;

    GUnitBI* unit = nullptr;
    GBattalion* battalion = nullptr;
    CLuaObjectRef statTable;
};

// Equal when both pointers are equal; the stat table does not count.
inline bool operator==(const GSelectionEntry& a, const GSelectionEntry& b) {
    return a.unit == b.unit && a.battalion == b.battalion;
}

class GSelectionList {
public:
    GSelectionList() { entries.reserve(SelectionCapacity); }

    // Removes the equal entry, keeping the order of the rest; false when absent.
    bool Remove(const GSelectionEntry& entry);
    bool Contains(const GSelectionEntry& entry) const;
    // Empties the list; the primary ID goes back to 0 when there was something to empty.
    void Clear();
    // The primary entry first, then templates with more entries, then template names byte-wise,
    // then smaller IDs.
    void Sort();
    bool Precedes(const GSelectionEntry& a, const GSelectionEntry& b) const;
    uint32_t CountByTemplate(const GMapObjectBaseTemplate* objectTemplate) const;

    std::vector<GSelectionEntry> entries;
    uint32_t primaryID = 0;
};
